#pragma once
// The path work of the folder browser, apart from the system: the folder part of a path, the
// dialog's initial folder, the file name its OK hands back, and the folder that OK checks.
// Every result goes into a buffer of FOLDER_PATH_BUFFER bytes and never beyond it; a path
// whose result would not fit is refused (an empty result and false), never cut, so that a
// shortened path can't name another folder.
#include <cstddef>

inline constexpr size_t FOLDER_PATH_BUFFER = 256;
inline constexpr const char* BROWSE_DUMMY_NAME = "abc.abc";

// The drive and folder of path: drive letter and colon, then the folder up to its last
// backslash, without that backslash unless it is the folder's only character (so a drive root
// keeps it). A bare file name (neither drive nor folder) is taken as a file in windowsFolder.
bool DirectoryOfPath(char* output, const char* path, const char* windowsFolder);

// Adjusts a folder in place (a buffer of FOLDER_PATH_BUFFER bytes) for the dialog's initial
// folder: shorter than 2 characters becomes currentFolder; a drive letter and colon becomes
// the drive's root; a trailing backslash is dropped unless the path is a drive root.
void NormaliseFolder(char* path, const char* currentFolder);

// The file name OK hands to the dialog: the path field's folder, a backslash when the field is
// longer than 2 characters and does not end with one, and the dummy name. False when it would
// not fit.
bool BrowseResultName(const char* pathField, char* output);

// The folder whose existence decides whether OK is taken: false (refused at once) for a path
// with two backslashes in a row (a network path) or one whose folder can't be had; otherwise
// DirectoryOfPath without a trailing backslash unless it is a drive root.
bool FolderToCheck(const char* path, const char* windowsFolder, char* output);
