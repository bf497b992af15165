#pragma once
// The project file from which pkgtool builds a setup package: an ini-like text.
//
//   [settings]   FieldName = value          every SetupSettings field by name
//   [strings]    Name = text                ApplicationName, PageTitle0..6, PageHeading0..6,
//                                           PageBody0..6, WelcomeLine2..6, Message0..16Caption,
//                                           Message0..16Text, Unused1, Unused2, and the rest by name
//   [lists]      GroupItem = ..., DesktopShortcut, SendToShortcut, StartMenuShortcut,
//                StartupShortcut, Cabinet   (one entry per line, in order)
//   [blocks]     RegistryText, UninstallerImage, PageText0..6, BackgroundBitmap,
//                BackgroundBitmapTrueColor, LogoBitmap, LogoBitmapTrueColor
//
// A value that begins with "@" is the contents of the file it names (relative to the project
// file's folder); "@@" stands for a literal "@". Lines beginning with "#" or ";" are comments.
// Block 2 is composed from the PageText entries, block 1 from the pictures, whose sizes go into
// the settings.
#include <string>
#include <string_view>

#include "builder/package_writer.h"

namespace builder {

// Reads file contents for "@name" values; the command-line tool reads from disk, tests fake it.
using FileReader = bool (*)(const std::string& path, std::string& contents);

// False with "line N: reason" in error.
bool ParsePackageProject(std::string_view text, const std::string& baseFolder, FileReader readFile,
                         PackageDescription& description, std::string& error);

}  // namespace builder
