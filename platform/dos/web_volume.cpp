// The volume in the web page is always a folder of the in-memory file system: the page unpacks
// a ZIP itself (fflate, in web/oxil.js), into the folder the program runs in. So no archive is
// mounted here, and the DOS directory search lists that folder.
#include <cerrno>

#include "../archive_volume.h"

namespace pc {

bool mount_archive(const char*, std::string& error) {
  error = "archives are opened by the page, not by the program";
  return false;
}

void unmount_archive() {}

const std::vector<ArchiveFile>* archive_files() { return nullptr; }

FILE* open_archive_file(size_t) {
  errno = EIO;
  return nullptr;
}

}  // namespace pc
