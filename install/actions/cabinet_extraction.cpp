// The cabinet extraction driver: runs the cabinet reader over every cabinet of the package
// into the work folder.
//
// Cabinet sets: a walk that crosses into the next cabinet while extracting a file extracts
// the continued entries there and stops at that cabinet's first entry that is not continued.
// Every listed cabinet therefore gets a walk of its own, in the listed order, and in that walk
// its continued entries arrive as partial files and are passed over: every file of a set is
// extracted exactly once. A next cabinet that can't be opened ends the walk at the first
// repeated notification, with message 16.
#include <windows.h>
// windows.h first
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/read_ahead.h"
#include "common/system_code_page.h"
#include "format/safe_name.h"
#include "format/utf8.h"
#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/cabinet_names.h"
#include "install/core/setup_program.h"

namespace {

constexpr int CPU_TYPE = 1;

struct DriverState {
    const char* cabinetPath = "";  // the cabinet being walked, for the log
    char outputName[PATH_BUFFER_SIZE] = {};
    bool outputExisted = false;    // the file being written was there before
    bool alreadyReported = false;  // never cleared during the run
    int refusedError = 0;          // a reason of the driver's own to fail the walk
    std::string lastFolder;        // the folder the last output file went to, made already
    DirectFiles* direct = nullptr;      // files written straight to their destinations
    DirectFile* writingDirect = nullptr;  // the one being written
};
DriverState g_driver;

void* CabAlloc(uint32_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void CabFree(void* memory) {
    HeapFree(GetProcessHeap(), 0, memory);
}

// The reader takes 0 from the copy notification as "skip", so an output handle must never be
// 0: a program without a console may get it from the first open.
int AvoidZeroHandle(int handle) {
    if (handle != 0) return handle;
    const int other = _dup(0);
    _close(0);
    return other;
}

// The files the reader opens (the cabinets) are read through a read-ahead each; it has no
// more than a few open at once, and any beyond these are read directly.
struct InputFile {
    int handle = -1;
    ReadAhead ahead;
};
InputFile g_inputs[4];

int RawRead(int file, void* buffer, uint32_t count) {
    return _read(file, buffer, count);
}

int64_t RawSeek(int file, int64_t offset) {
    return _lseek(file, static_cast<long>(offset), SEEK_SET);
}

InputFile* InputOf(int handle) {
    if (handle == -1) return nullptr;
    for (InputFile& input : g_inputs) {
        if (input.handle == handle) return &input;
    }
    return nullptr;
}

// A cabinet is read only from a file on disk: a device of the same name (CON, a pipe) is
// refused, so that reading it can never block.
bool IsDiskFile(int handle) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK;
}

int CabOpen(const char* name, int flags, int permission) {
    int handle = _open(name, flags, permission);
    const bool reading = (flags & (_O_WRONLY | _O_RDWR)) == 0;
    if (handle != -1 && reading && !IsDiskFile(handle)) {
        _close(handle);
        handle = -1;
    }
    // A handle just given out is not open anywhere else: forget what was known of it.
    if (InputFile* stale = InputOf(handle)) stale->handle = -1;
    if (handle != -1 && (flags & (_O_WRONLY | _O_RDWR)) == 0) {
        for (InputFile& free : g_inputs) {
            if (free.handle != -1) continue;
            free.handle = handle;
            free.ahead.Attach(handle, RawRead, RawSeek);
            break;
        }
    }
    return handle;
}

int CabRead(int handle, void* buffer, uint32_t count) {
    if (InputFile* input = InputOf(handle)) return input->ahead.Read(buffer, count);
    return _read(handle, buffer, count);
}

int CabWrite(int handle, const void* buffer, uint32_t count) {
    return _write(handle, buffer, count);
}

int CabClose(int handle) {
    if (InputFile* input = InputOf(handle)) input->handle = -1;
    return _close(handle);
}

int32_t CabSeek(int handle, int32_t offset, int origin) {
    if (InputFile* input = InputOf(handle)) return input->ahead.Seek(offset, origin);
    return static_cast<int32_t>(_lseek(handle, offset, origin == 0 ? SEEK_SET : SEEK_CUR));
}

constexpr CabCallbacks CALLBACKS = {CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek};

// Maps the reader's code to the user's message; the log gets the cabinet and the reader's words.
void ReportReaderError(int code) {
    LogEvent(std::string("cabinet ") + g_driver.cabinetPath + ": " + CabinetErrorText(code));
    const std::optional<MessageCode> message = MessageForCabinetError(code);
    if (message) Report(*message, nullptr, ERROR_SUCCESS);
}

// A file of the direct list goes straight to its destination; -1 when it is not one, or
// can't be created there new (it then goes to the work folder).
int OpenDirectFile(const char* name) {
    if (g_driver.direct == nullptr) return -1;
    const auto found = g_driver.direct->find(name);
    if (found == g_driver.direct->end() || found->second.placed) return -1;
    const std::string& destination = found->second.destination;
    if (destination.size() >= PATH_BUFFER_SIZE) return -1;
    const HANDLE file = CreateDestinationFile(destination.c_str());
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (handle == -1) {
        // Recorded as created: the rollback of the failed run removes it.
        CloseHandle(file);
        Report(MessageCode::FileNotWritten, destination.c_str());
        g_driver.alreadyReported = true;
        return -2;
    }
    std::memcpy(g_driver.outputName, destination.c_str(), destination.size() + 1);
    g_driver.outputExisted = false;
    g_driver.writingDirect = &found->second;
    return AvoidZeroHandle(handle);
}

int OpenOutputFile(const char* name) {
    if (!IsSafeCabinetName(name)) {
        g_driver.refusedError = CAB_ERR_CORRUPT;
        return -1;
    }
    g_driver.writingDirect = nullptr;
    if (const int direct = OpenDirectFile(name); direct != -1) return direct == -2 ? -1 : direct;
    std::memcpy(g_driver.outputName, Program().state.WorkFolder, PATH_BUFFER_SIZE);
    if (!JoinPath(g_driver.outputName, name)) {
        Report(MessageCode::FileNotWritten, name);
        g_driver.alreadyReported = true;
        return -1;
    }
    char folder[PATH_BUFFER_SIZE] = {};
    const std::string_view folderText = common::FolderOfPath(g_driver.outputName);
    std::memcpy(folder, folderText.data(), folderText.size());
    // A cabinet holds a folder's files one after another: the folder of the previous file is
    // there already, and needs no look.
    if (g_driver.lastFolder != folderText) {
        if (!CreateFolderPath(folder)) {
            Report(MessageCode::FolderNotCreated, folder);
            return -1;
        }
        g_driver.lastFolder = folderText;
    }
    // Usually the file is new. One of an earlier run is overwritten, read-only or not, and
    // its attributes are set anew when it is finished.
    constexpr int OUTPUT_FLAGS = _O_WRONLY | _O_BINARY | _O_SEQUENTIAL | _O_CREAT;
    int handle = _open(g_driver.outputName, OUTPUT_FLAGS | _O_EXCL, _S_IREAD | _S_IWRITE);
    g_driver.outputExisted = handle == -1 && errno == EEXIST;
    if (g_driver.outputExisted) {
        SetFileAttributesA(g_driver.outputName, FILE_ATTRIBUTE_NORMAL);
        handle = _open(g_driver.outputName, OUTPUT_FLAGS | _O_TRUNC, _S_IREAD | _S_IWRITE);
    }
    if (handle == -1) {
        Report(MessageCode::FileNotWritten, g_driver.outputName);
        g_driver.alreadyReported = true;
        return -1;
    }
    return AvoidZeroHandle(handle);
}

// Gives the finished file the cabinet's date and time (local time in the cabinet, universal
// time on disk), through the handle that wrote it, then closes it and sets its attributes.
// A file made new already carries just the archive attribute, so that case needs no call.
void FinishOutputFile(const CabNotification* note) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(note->fileHandle));
    FILETIME local, universal;
    if (file != INVALID_HANDLE_VALUE && DosDateTimeToFileTime(note->date, note->time, &local) &&
        LocalFileTimeToFileTime(&local, &universal))
        SetFileTime(file, &universal, nullptr, &universal);
    _close(note->fileHandle);
    const DWORD attributes = note->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (attributes != FILE_ATTRIBUTE_ARCHIVE || g_driver.outputExisted)
        SetFileAttributesA(g_driver.outputName, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (g_driver.writingDirect != nullptr) g_driver.writingDirect->placed = true;
    g_driver.writingDirect = nullptr;
}

// The cabinet tools mark a name outside ASCII as UTF-8 (format::cab::ATTRIBUTE_NAME_IS_UTF8);
// this program's file functions take names in the ANSI code page. A UTF-8 name in the ANSI
// code page, in `ansi` (CAB_NAME_BUFFER bytes); false when the name is not UTF-8 or holds a
// character that code page lacks.
bool Utf8NameToAnsi(const char* name, char* ansi) {
    wchar_t wide[CAB_NAME_BUFFER];
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, CAB_NAME_BUFFER);
    if (length <= 0) return false;
    BOOL lost = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, CAB_NAME_BUFFER, nullptr, &lost);
    return written > 0 && !lost;
}

int OpenOutputFileFor(const CabNotification* note) {
    if (!(note->attributes & format::cab::ATTRIBUTE_NAME_IS_UTF8)) {
        // A code-page name (an older cabinet) when this program's ANSI code page is UTF-8: read
        // in the system's own code page, as the package's file list is.
        if (!common::AnsiCodePageIsUtf8() || format::IsAscii(note->text1)) return OpenOutputFile(note->text1);
        std::string utf8;
        std::vector<char32_t> none;
        common::LegacyAnsiToUtf8(note->text1, utf8, none);
        if (utf8.size() >= CAB_NAME_BUFFER) {
            g_driver.refusedError = CAB_ERR_CORRUPT;
            return -1;
        }
        return OpenOutputFile(utf8.c_str());
    }
    char ansi[CAB_NAME_BUFFER];
    if (!Utf8NameToAnsi(note->text1, ansi)) {
        g_driver.refusedError = CAB_ERR_CORRUPT;
        return -1;
    }
    return OpenOutputFile(ansi);
}

int CabinetNotify(int kind, CabNotification* note) {
    Face().KeepResponsive();
    const bool cancelled = Program().state.CancelRequested;
    switch (kind) {
        case CAB_NOTE_COPY_FILE:
            if (cancelled) return 0;
            return OpenOutputFileFor(note);
        case CAB_NOTE_CLOSE_FILE:
            // The handle is ours from here on; a file that is complete is finished even after
            // a cancel, so that the walk ends without an error and no handle is left open.
            FinishOutputFile(note);
            return 1;
        case CAB_NOTE_NEXT_CABINET:
            if (note->error != 0) {
                g_driver.refusedError = note->error;
                return -1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace


int ExtractCabinet(const char* cabinetPath) {
    g_driver.cabinetPath = cabinetPath;
    g_driver.refusedError = 0;
    g_driver.lastFolder.clear();
    CabError error{};
    CabReader* reader = CabCreate(&CALLBACKS, CPU_TYPE, &error);
    if (reader == nullptr) {
        ReportReaderError(error.code);
        return 0;
    }
    const int handle = CabOpen(cabinetPath, _O_BINARY | _O_SEQUENTIAL | _O_RDONLY, 0);
    if (handle == -1) {
        CabDestroy(reader);
        Report(MessageCode::ExtractionFailed, cabinetPath);
        return 0;
    }
    CabInfo info{};
    if (!CabIsCabinet(reader, handle, &info)) {
        ReportReaderError(error.code);
        CabClose(handle);
        CabDestroy(reader);
        return 0;
    }
    CabClose(handle);

    char folder[CAB_PATH_BUFFER] = {};
    const char* name = cabinetPath;
    if (const char* slash = std::strrchr(cabinetPath, '\\')) {
        name = slash + 1;
        const size_t length = static_cast<size_t>(name - cabinetPath);
        if (length >= sizeof folder) {
            CabDestroy(reader);
            Report(MessageCode::ExtractionFailed, cabinetPath);
            return 0;
        }
        std::memcpy(folder, cabinetPath, length);
    }
    if (!CabCopy(reader, name, folder, 0, CabinetNotify, nullptr, nullptr)) {
        // The driver's own reason comes first: the reader records it only as an abort.
        const int code = g_driver.refusedError != 0 ? g_driver.refusedError : error.code;
        if (!g_driver.alreadyReported) ReportReaderError(code);
        CabDestroy(reader);
        return 0;
    }
    if (!CabDestroy(reader)) {
        ReportReaderError(error.code);
        return 0;
    }
    return 1;
}

namespace {

int ExtractListedCabinets(const char* cabinetFolder) {
    const SetupProgram& program = Program();
    const SetupSettings& settings = program.package.settings;
    const int count = settings.CabinetCount > 0 ? settings.CabinetCount : 0;
    std::unique_ptr<const char*[]> pending(new (std::nothrow) const char*[count + 1]);
    if (!pending) {
        Report(MessageCode::OutOfMemory);
        return 0;
    }
    const char* name = program.package.strings.CabinetNames;
    for (int i = 0; i < count; ++i) {
        pending[i] = name;
        name = NextString(name);
    }
    for (int i = 0; i < count; ++i) {
        const char* cabinet = pending[i];
        pending[i] = nullptr;
        // A name that would reach outside the work folder is neither read nor deleted.
        if (!format::IsSafeRelativeName(cabinet)) {
            Report(MessageCode::ExtractionFailed, cabinet);
            return 0;
        }
        char path[PATH_BUFFER_SIZE];
        std::strncpy(path, cabinetFolder, sizeof path - 1);
        path[sizeof path - 1] = '\0';
        const size_t folderLength = std::strlen(path);
        const size_t nameLength = std::strlen(cabinet);
        if (folderLength + nameLength >= sizeof path) {
            Report(MessageCode::ExtractionFailed, cabinet);
            return 0;
        }
        std::memcpy(path + folderLength, cabinet, nameLength + 1);
        if (GetPathKind(path) != PathKind::File) {
            Report(MessageCode::ExtractionFailed, cabinet);
            return 0;
        }
        const int extracted = ExtractCabinet(path);
        if (settings.DeleteCabinets) {
            SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path);
        }
        if (!extracted) {
            Report(MessageCode::ExtractionFailed, cabinet);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int ExtractCabinets(const char* cabinetFolder, DirectFiles* direct) {
    g_driver.direct = direct;
    const int extracted = ExtractListedCabinets(cabinetFolder);
    g_driver.direct = nullptr;
    g_driver.writingDirect = nullptr;
    return extracted;
}
