#pragma once
// The trust list file ("%AppData%/module.ini"): one section per trust key holding "trust", and the
// "size" and "sha256" of the content agreed to. Kept apart from the service, which asks the user and
// loads plug-ins, so that the file's reading and writing stand on their own.

#include "plugin/module_service.h"

#include <string>
#include <unordered_map>

namespace Plugin {

using TrustList = std::unordered_map<std::wstring, ModuleService::Entry>;

// Adds the file's entries to list; a key already there keeps its entry. Reading ends at the first
// section without "trust" or whose "trust" is no integer: what was read before stays. A missing file
// adds nothing.
void readTrustList(const std::wstring& path, TrustList& list);

// Replaces the file with the entries marked seen, sorted by key, created private to the user. Throws
// when the file cannot be written.
void writeTrustList(const std::wstring& path, const TrustList& list);

} // namespace Plugin
