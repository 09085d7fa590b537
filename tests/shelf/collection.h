// Collections of packs made by the tests: folders and ZIP archives of small generated art files.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/dos/archive_writer.h"

namespace collection {

// A small art file: one coloured line, the end mark.
inline std::string art(const std::string& text) { return "\x1b[1;36m" + text + "\r\n\x1a"; }

inline void folder(const std::string& path) { mkdir(path.c_str(), 0755); }

inline void file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void zip(const std::string& path, const std::vector<archives::Member>& members) {
  archives::write_archive(path, archives::Kind::zip, members);
}

// The collection of the shelf tests, in `root` (created): years as folders, a ZIP and a folder
// pack in each, a long name, a name in UTF-8 beyond ASCII, CP437 bytes in FILE_ID.DIZ, an empty
// pack, a damaged one, and entries that are no packs.
inline void make_collection(const std::string& root) {
  folder(root);
  folder(root + "/1996");
  zip(root + "/1996/acid-0596.zip",
      {{"ACID1.ANS", art("acid one")},
       {"ACID2.ANS", art("acid two")},
       {"FILE_ID.DIZ", "\r\n  \xB0\xB1\xB2 ACiD Productions \xB2\xB1\xB0  \r\nMay 1996\r\n"}});
  folder(root + "/1996/ice9605");
  file(root + "/1996/ice9605/ICE.ANS", art("ice"));
  file(root + "/1996/ice9605/LOGO.DBL", art("logo"));
  file(root + "/1996/ice9605/file_id.diz", "iCE pack for May\r\nsecond line");
  folder(root + "/1997");
  zip(root + "/1997/blocktronics-thirty-seven-long-pack-name-edition.zip",
      {{"BT-A.ANS", art("a")},
       {"sub/BT-B.ANS", art("b")},
       {"BT-C.ANS", art("c")},
       {"README.TXT", "text"}});
  zip(root + "/\xC3\x84rger-pack-1998.zip",
      {{"\xC3\x84RGER.ANS", art("aerger")},
       {"FILE_ID.DIZ", "\x1b[31mred \x07 bell \xDB\xDB and a line far longer than the column"}});
  zip(root + "/empty.zip", {{"README.TXT", "nothing to see"}});
  file(root + "/damaged.zip", std::string("PK\x03\x04", 4) + "not an archive at all");
  folder(root + "/mimic-1995");
  file(root + "/mimic-1995/MIMIC.ANS", art("mimic"));
  file(root + "/notes.txt", "not a pack");
  folder(root + "/.hidden");
  file(root + "/.hidden/H.ANS", art("hidden"));
}

}  // namespace collection
