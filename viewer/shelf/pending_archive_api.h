// Temporary: the archive summary API until the archive branch lands (removed at the merge).
#pragma once

#include <string>
#include <vector>

namespace pc {
struct ArchiveSummary {
  std::vector<std::string> names;
  std::string diz;
};
bool summarise_archive(const char* path, ArchiveSummary& summary, std::string& error);
bool archive_pack_name(const char* path);
void unmount_archive();
}  // namespace pc
