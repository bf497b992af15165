#include "extract/cab_extract.h"

#include "format/safe_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <set>
#include <tuple>

#ifdef _WIN32
#include <sys/utime.h>
#define VT_UTIME _utime
#define VT_UTIMBUF _utimbuf
#else
#include <sys/stat.h>
#include <utime.h>
#define VT_UTIME utime
#define VT_UTIMBUF utimbuf
#endif

#include "cabinet/cabinet.h"
#include "extract/file_callbacks.h"
#include "extract/output_tree.h"
#include "format/text_case.h"

namespace extract {
namespace {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsContinuedFromPrevious(uint16_t iFolder) {
    return iFolder == format::cab::FOLDER_CONTINUED_FROM_PREV || iFolder == format::cab::FOLDER_CONTINUED_BOTH;
}

// Splits "dir/name" into the folder (ending in a separator, or empty) and the name.
void SplitCabinetPath(const std::string& path, std::string& folder, std::string& name) {
    size_t cut = path.find_last_of("/\\");
#ifdef _WIN32
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
#endif
    if (cut == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, cut + 1);
        name = path.substr(cut + 1);
    }
}

using FileKey = std::tuple<std::string, int32_t, uint16_t, uint16_t, uint16_t>;

struct Walk {
    const Options* options = nullptr;
    Report* report = nullptr;
    std::string lastOpened;  // name of the cabinet the reader opened last
    std::string nextOfLast;  // the next-cabinet name in that cabinet's header
    std::set<FileKey> done;
    FileRecord pending;
    int pendingHandle = -1;
    bool reported = false;  // this walk already described its failure
    OutputTree* tree = nullptr;  // Target::Folder
    // A walk of one worker thread: it extracts the files of the folders it claims (the
    // first unclaimed folder it meets, one at a time), and gives up when another worker has
    // failed.
    int worker = -1;
    uint16_t folderCount = 0;
    std::vector<std::atomic<int>>* owners = nullptr;  // the worker of each folder, -1: none yet
    const std::atomic<bool>* stop = nullptr;
    size_t entry = 0;                    // entries offered so far
    size_t pendingEntry = 0;
    std::vector<size_t>* order = nullptr;  // the entry number of each file in report->files
};

std::string Quote(const std::string& text) { return "'" + Escaped(text) + "'"; }

void AddError(Walk& walk, const std::string& message) { walk.report->errors.push_back(message); }

// DOS date and time (local time) to a time_t; 0 when they don't make a date.
time_t ConvertDosTime(uint16_t date, uint16_t time) {
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0) return 0;
    const time_t t = std::mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

// The same, remembering the last answer of this thread: the files of a cabinet mostly share
// a few dates, and every conversion looks at the time zone anew.
time_t DosToTime(uint16_t date, uint16_t time) {
    thread_local uint32_t lastKey = 0xFFFFFFFF;
    thread_local time_t lastTime = 0;
    const uint32_t key = uint32_t{date} << 16 | time;
    if (key != lastKey) {
        // mktime reads the process's time zone state; one conversion at a time.
        static std::mutex zone;
        std::lock_guard<std::mutex> guard(zone);
        lastTime = ConvertDosTime(date, time);
        lastKey = key;
    }
    return lastTime;
}

// Gives a written file the entry's date and time and, when the entry says so, read-only:
// through its descriptor, before it is closed, where the system allows.
bool ApplyFileFactsTo(int fd, const FileRecord& file) {
#ifdef _WIN32
    (void)fd;
    (void)file;
    return false;
#else
    if (fd == -1) return false;
    if (const time_t t = DosToTime(file.date, file.time)) {
        const timespec times[2] = {{t, 0}, {t, 0}};
        futimens(fd, times);
    }
    if (file.attributes & 0x01) fchmod(fd, 0444);
    return true;
#endif
}

void ApplyFileFacts(const std::string& path, const FileRecord& file) {
    if (const time_t t = DosToTime(file.date, file.time)) {
        VT_UTIMBUF times{};
        times.actime = t;
        times.modtime = t;
        VT_UTIME(path.c_str(), &times);
    }
    if (file.attributes & 0x01) {
        std::error_code ec;
        std::filesystem::permissions(path,
                                     std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
    }
}

int OpenOutput(Walk& walk, const CabNotification* note) {
    const std::string name = note->text1;
    switch (walk.options->target) {
    case Target::Memory: return OpenOutputMemory(&walk.pending.data);
    case Target::Discard: return OpenOutputDiscard(&walk.options->onData);
    case Target::Folder: break;
    }
    std::string reason;
    if (!IsSafeName(name, reason)) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": file " + Quote(name) + " refused: " + reason);
        return 0;
    }
    const int fd = walk.tree->Create(DiskName(name, note->attributes), reason);
    const int handle = fd == -1 ? -1 : AdoptOutputFile(fd);
    if (handle == -1) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": " + Escaped(reason));
        return 0;
    }
    return handle;
}

int OnCopyFile(Walk& walk, CabNotification* note) {
    const size_t entry = walk.entry++;
    if (walk.worker >= 0) {
        if (walk.stop->load()) return -1;
        // An entry with a folder index beyond the cabinet's folders is left to the reader,
        // which refuses it as it would in a walk of the whole cabinet.
        if (note->folderIndex < walk.folderCount) {
            std::atomic<int>& owner = (*walk.owners)[note->folderIndex];
            int expected = -1;
            if (!owner.compare_exchange_strong(expected, walk.worker) && expected != walk.worker) return 0;
        }
    }
    const FileKey key{note->text1, note->size, note->date, note->time, note->attributes};
    // A file met again in a later cabinet's list has been extracted already.
    if (IsContinuedFromPrevious(note->folderIndex) && walk.done.count(key)) return 0;
    walk.pending = FileRecord{};
    walk.pending.name = note->text1;
    walk.pending.size = static_cast<uint32_t>(note->size);
    walk.pending.date = note->date;
    walk.pending.time = note->time;
    walk.pending.attributes = note->attributes;
    walk.pending.cabinet = walk.lastOpened;
    const int handle = OpenOutput(walk, note);
    if (handle == 0) return 0;
    walk.done.insert(key);
    walk.pendingHandle = handle;
    if (walk.order) walk.pendingEntry = entry;
    return handle;
}

int OnCloseFile(Walk& walk, CabNotification* note) {
    // The file's last bytes are written before its date is set. When that write fails, the
    // file fails as at any other write: the handle is closed here and the answer 0 refuses
    // the file, so that the walk ends with "can't write" and the partial file is removed.
    if (!WriteOutput(note->fileHandle)) {
        CloseHandle(note->fileHandle);
        return 0;
    }
    const bool applied = walk.options->target == Target::Folder &&
                         ApplyFileFactsTo(DescriptorOf(note->fileHandle), walk.pending);
    const bool closed = CloseHandle(note->fileHandle) == 0;
    walk.pendingHandle = -1;
    if (!closed) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": can't finish " + Quote(walk.pending.name) + ": " +
                           SystemErrorText());
        walk.reported = true;
        return -1;
    }
    if (walk.options->target == Target::Folder && !applied) ApplyFileFacts(walk.tree->LastPath(), walk.pending);
    if (walk.order) walk.order->push_back(walk.pendingEntry);
    walk.report->files.push_back(std::move(walk.pending));
    walk.pending = FileRecord{};
    return 1;
}

int OnNextCabinet(Walk& walk, CabNotification* note) {
    if (note->error != 0) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": the next cabinet " + Quote(note->text1) +
                           " can't be used: " + CabErrorText(note->error));
        walk.reported = true;
        return -1;
    }
    if (note->text1[0] == 0) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": data goes on beyond the last cabinet of the set");
        walk.reported = true;
        return -1;
    }
    std::string reason;
    if (!IsNextCabinetName(note->text1, reason)) {
        AddError(walk, "cabinet " + Quote(walk.lastOpened) + ": the next cabinet " + Quote(note->text1) +
                           " is refused: " + reason);
        walk.reported = true;
        return -1;
    }
    walk.lastOpened = note->text1;
    return 0;
}

int Notify(int kind, CabNotification* note) {
    Walk& walk = *static_cast<Walk*>(note->userData);
    switch (kind) {
    case CAB_NOTE_CABINET_INFO: walk.nextOfLast = note->text1; return 0;
    case CAB_NOTE_COPY_FILE: return OnCopyFile(walk, note);
    case CAB_NOTE_CLOSE_FILE: return OnCloseFile(walk, note);
    case CAB_NOTE_NEXT_CABINET: return OnNextCabinet(walk, note);
    default: return 0;
    }
}

std::mutex& DriverLock() {
    static std::mutex lock;
    return lock;
}

// Sets the memory cabinets for the time of one run.
class MemoryScope {
public:
    explicit MemoryScope(const MemoryCabinets* cabinets) { SetMemoryCabinets(cabinets); }
    ~MemoryScope() { SetMemoryCabinets(nullptr); }
    MemoryScope(const MemoryScope&) = delete;
    MemoryScope& operator=(const MemoryScope&) = delete;
};

class Reader {
public:
    explicit Reader(CabError& error) : reader_(CabCreate(&FileCallbacks(), 1, &error)) {}
    ~Reader() {
        if (reader_) CabDestroy(reader_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    CabReader* get() const { return reader_; }

private:
    CabReader* reader_;
};

// The set has no more than 65536 cabinets; a list of names that comes back to a cabinet
// already walked is a loop, not a set.
constexpr size_t MAX_WALKS = 65536;

}  // namespace

std::string CabErrorText(int code) {
    const char* words = CabErrorDescription(code);
    return words ? words : "error " + std::to_string(code);
}

bool IsSafeName(const std::string& name, std::string& reason) {
    const format::NameProblem problem = format::CheckRelativeName(name);
    if (problem == format::NameProblem::None) return true;
    reason = format::DescribeNameProblem(problem);
    return false;
}

bool IsNextCabinetName(const std::string& name, std::string& reason) {
    const format::NameProblem problem = format::CheckPlainFileName(name);
    if (problem == format::NameProblem::None) return true;
    reason = std::string(format::DescribeNameProblem(problem)) + " (the next cabinet lies beside the one before)";
    return false;
}

std::string Escaped(const std::string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DiskName(const std::string& name, uint16_t attributes) {
#ifdef _WIN32
    (void)attributes;
    return name;
#else
    // Without the attribute the name is in a single-byte code page: its upper half is taken
    // as Latin-1 and written as UTF-8, as this system's names are.
    if (attributes & format::cab::ATTRIBUTE_NAME_IS_UTF8) return name;
    std::string out;
    out.reserve(name.size());
    for (const unsigned char c : name) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
#endif
}

std::string LocalName(const std::string& name) {
    std::string local = name;
    for (char& c : local) {
        if (IsSeparator(c)) c = SEPARATOR;
    }
    return local;
}

namespace {

// The number of worker threads for a cabinet, or 0 when it is extracted by one walk: only a
// cabinet that stands alone (no set), has several folders and goes to a folder on disk is
// shared out, folder by folder, since each folder decodes on its own.
unsigned WorkersFor(const std::string& cabinetPath, const Options& options, CabInfo& info) {
    if (options.target != Target::Folder || options.memoryCabinets != nullptr) return 0;
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    if (threads < 2) return 0;
    CabError error{};
    Reader reader(error);
    if (!reader.get()) return 0;
    const CabCallbacks& io = FileCallbacks();
    const int handle = io.open(cabinetPath.c_str(), 0, 0);
    if (handle == -1) return 0;
    const bool isCabinet = CabIsCabinet(reader.get(), handle, &info) != 0;
    io.close(handle);
    if (!isCabinet || info.hasPrevious || info.hasNext || info.folderCount < 2) return 0;
    // Two entries for one output file (the names compared as a file system without case
    // would) must be written in the cabinet's order, the later one winning: one walk.
    std::string folder;
    std::string name;
    SplitCabinetPath(cabinetPath, folder, name);
    std::set<std::string> names;
    bool unique = true;
    auto notify = [](int kind, CabNotification* note) {
        if (kind != CAB_NOTE_COPY_FILE) return 0;
        auto& [seen, ok] = *static_cast<std::pair<std::set<std::string>*, bool*>*>(note->userData);
        if (!seen->insert(format::FoldedCase(LocalName(note->text1))).second) *ok = false;
        return 0;
    };
    std::pair<std::set<std::string>*, bool*> listing{&names, &unique};
    if (!CabCopy(reader.get(), name.c_str(), folder.c_str(), 0, notify, nullptr, &listing) || !unique) return 0;
    return std::min<unsigned>({threads, info.folderCount, 16u});
}

struct WorkerResult {
    Report report;
    std::vector<size_t> order;
};

// The message for a walk that failed; a write that failed names the file and the reason.
std::string WalkFailure(const Walk& walk, int code) {
    if (code == CAB_ERR_TARGET && walk.pendingHandle != -1 && walk.options->target == Target::Folder) {
        return "cabinet " + Quote(walk.lastOpened) + ": can't write " + Quote(walk.tree->LastPath()) + ": " +
               LastWriteErrorText();
    }
    return "cabinet " + Quote(walk.lastOpened) + ": " + CabErrorText(code);
}

// One worker: one walk over the cabinet's list, extracting the files of the folders it
// claims. A worker claims the first folder nobody has claimed when it meets that folder's
// first file, so the folders are shared out as the workers come free, and each worker reads
// the list once: the work is linear in the folders, the files and the bytes.
void ExtractFolders(const std::string& folder, const std::string& name, const Options& options, uint16_t folderCount,
                    int worker, std::vector<std::atomic<int>>& owners, std::atomic<bool>& stop,
                    WorkerResult& result) {
    CabError error{};
    Reader reader(error);
    OutputTree tree;
    std::string reason;
    if (!reader.get() || !tree.Open(options.folder, reason)) {
        if (!stop.exchange(true))
            result.report.errors.push_back(reason.empty() ? "cabinet " + Quote(name) + ": " + CabErrorText(error.code)
                                                          : Escaped(reason));
        return;
    }
    Walk walk;
    walk.options = &options;
    walk.report = &result.report;
    walk.lastOpened = name;
    walk.tree = &tree;
    walk.worker = worker;
    walk.folderCount = folderCount;
    walk.owners = &owners;
    walk.stop = &stop;
    walk.order = &result.order;
    ClearWriteError();
    if (CabCopy(reader.get(), name.c_str(), folder.c_str(), 0, Notify, nullptr, &walk)) return;
    if (walk.pendingHandle != -1) tree.RemoveLast();
    // The first failure is reported; the others only stopped because of it.
    if (!stop.exchange(true)) {
        result.report.readerError = error.code;
        if (!walk.reported) result.report.errors.push_back(WalkFailure(walk, error.code));
    }
}

Report ExtractInParallel(const std::string& cabinetPath, const Options& options, const CabInfo& info,
                         unsigned workers) {
    std::string folder;
    std::string name;
    SplitCabinetPath(cabinetPath, folder, name);
    std::vector<std::atomic<int>> owners(info.folderCount);
    for (auto& owner : owners) owner.store(-1);
    std::atomic<bool> stop{false};
    std::vector<WorkerResult> results(workers);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(ExtractFolders, std::cref(folder), std::cref(name), std::cref(options), info.folderCount,
                             static_cast<int>(i), std::ref(owners), std::ref(stop), std::ref(results[i]));
    ExtractFolders(folder, name, options, info.folderCount, 0, owners, stop, results[0]);
    for (auto& thread : threads) thread.join();

    // One report, with the files in the cabinet's order as a single walk gives them.
    Report report;
    report.cabinets.push_back(name);
    report.workers = workers;
    std::vector<std::pair<size_t, FileRecord>> files;
    for (auto& result : results) {
        for (size_t i = 0; i < result.report.files.size(); ++i)
            files.emplace_back(result.order[i], std::move(result.report.files[i]));
        report.errors.insert(report.errors.end(), result.report.errors.begin(), result.report.errors.end());
        if (result.report.readerError != 0) report.readerError = result.report.readerError;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& file : files) report.files.push_back(std::move(file.second));
    return report;
}

}  // namespace

Report ExtractSet(const std::string& cabinetPath, const Options& options) {
    std::lock_guard<std::mutex> guard(DriverLock());
    Report report;
    OutputTree tree;
    std::string reason;
    if (options.target == Target::Folder && !tree.Open(options.folder, reason)) {
        report.errors.push_back(Escaped(reason));
        return report;
    }
    CabInfo info{};
    if (const unsigned workers = WorkersFor(cabinetPath, options, info))
        return ExtractInParallel(cabinetPath, options, info, workers);
    MemoryScope memory(options.memoryCabinets);
    CabError error{};
    Reader reader(error);
    if (!reader.get()) {
        report.errors.push_back("cabinet " + Quote(cabinetPath) + ": " + CabErrorText(error.code));
        return report;
    }
    std::string folder;
    std::string name;
    SplitCabinetPath(cabinetPath, folder, name);
    Walk walk;
    walk.options = &options;
    walk.report = &report;
    walk.tree = &tree;
    std::set<std::string> walked;
    while (report.cabinets.size() < MAX_WALKS) {
        walked.insert(name);
        report.cabinets.push_back(name);
        walk.lastOpened = name;
        walk.nextOfLast.clear();
        walk.reported = false;
        error = CabError{};
        ClearWriteError();
        if (!CabCopy(reader.get(), name.c_str(), folder.c_str(), 0, Notify, nullptr, &walk)) {
            report.readerError = error.code;
            if (!walk.reported) report.errors.push_back(WalkFailure(walk, error.code));
            // The reader has closed the file it was writing; a partial file is not left behind.
            if (walk.pendingHandle != -1 && options.target == Target::Folder) tree.RemoveLast();
            walk.pendingHandle = -1;
            break;
        }
        if (!options.followSet) break;
        // After a walk that crossed into a later cabinet, that cabinet's own files still
        // need a walk; otherwise the set goes on with the cabinet the header names.
        const std::string next = walk.lastOpened != name ? walk.lastOpened : walk.nextOfLast;
        if (next.empty()) break;
        if (!IsNextCabinetName(next, reason)) {
            report.errors.push_back("cabinet " + Quote(name) + ": the next cabinet " + Quote(next) +
                                    " is refused: " + reason);
            break;
        }
        if (walked.count(next)) {
            report.errors.push_back("cabinet " + Quote(name) + ": the set loops back to " + Quote(next));
            break;
        }
        name = next;
    }
    return report;
}

namespace {

struct ListWalk {
    std::vector<ListedEntry>* entries = nullptr;
    std::string cabinet;
    std::string next;
};

int ListNotify(int kind, CabNotification* note) {
    auto& walk = *static_cast<ListWalk*>(note->userData);
    if (kind == CAB_NOTE_CABINET_INFO) walk.next = note->text1;
    if (kind == CAB_NOTE_COPY_FILE || kind == CAB_NOTE_PARTIAL_FILE) {
        ListedEntry entry;
        entry.cabinet = walk.cabinet;
        entry.name = note->text1;
        entry.size = static_cast<uint32_t>(note->size);
        entry.iFolder = note->folderIndex;
        entry.date = note->date;
        entry.time = note->time;
        entry.attributes = note->attributes;
        walk.entries->push_back(std::move(entry));
    }
    return 0;
}

}  // namespace

bool ListSet(const std::string& cabinetPath, std::vector<ListedEntry>& entries, std::string& errorText,
             const MemoryCabinets* memoryCabinets) {
    std::lock_guard<std::mutex> guard(DriverLock());
    MemoryScope memory(memoryCabinets);
    CabError error{};
    Reader reader(error);
    if (!reader.get()) {
        errorText = "cabinet " + Quote(cabinetPath) + ": " + CabErrorText(error.code);
        return false;
    }
    std::string folder;
    std::string name;
    SplitCabinetPath(cabinetPath, folder, name);
    std::set<std::string> walked;
    ListWalk walk;
    walk.entries = &entries;
    while (walked.size() < MAX_WALKS) {
        walked.insert(name);
        walk.cabinet = name;
        walk.next.clear();
        error = CabError{};
        if (!CabCopy(reader.get(), name.c_str(), folder.c_str(), 0, ListNotify, nullptr, &walk)) {
            errorText = "cabinet " + Quote(name) + ": " + CabErrorText(error.code);
            return false;
        }
        if (walk.next.empty()) return true;
        std::string reason;
        if (!IsNextCabinetName(walk.next, reason)) {
            errorText = "cabinet " + Quote(name) + ": the next cabinet " + Quote(walk.next) + " is refused: " + reason;
            return false;
        }
        if (walked.count(walk.next)) {
            errorText = "cabinet " + Quote(name) + ": the set loops back to " + Quote(walk.next);
            return false;
        }
        name = walk.next;
    }
    return true;
}

}  // namespace extract
