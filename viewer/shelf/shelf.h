// The shelf: the packs of one folder (one archive or folder per pack, as art-pack collections
// keep them), listed by name at once and described one by one afterwards -- the art files
// each holds, the first line of its FILE_ID.DIZ and its year.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t DIZ_LINE = 80;  // bytes of a FILE_ID.DIZ line kept for the list

struct ShelfPack {
  std::string name;     // the entry's own name in the shelf's folder, as stored (any bytes)
  std::string path;     // the shelf's folder, "/", the name
  bool folder = false;  // opened by changing into it; otherwise mounted as an archive
  int year = 0;         // 1980-2099, from its name or the shelf's folders; 0 when none says
  // Filled in by describe_pack:
  bool described = false;
  bool damaged = false;  // an archive that cannot be read
  bool shelf = false;    // a folder without art that holds packs: it opens as a shelf
  long art = 0;          // art files the viewer's mask lists in it
  long packs = 0;        // for a shelf: the packs it holds
  std::string diz;       // the first line of FILE_ID.DIZ with text, CP437, at most DIZ_LINE
};

struct Shelf {
  std::string folder;            // the path it is read from
  std::string title;             // its name on screen: the folder it is in, and its years
  std::vector<ShelfPack> packs;  // in byte order of their names
  size_t described = 0;          // packs described so far
};

// Lists the packs of `folder` by name (one directory read, nothing opened): its folders, and
// the files archive_pack_name takes for archives. Dot-files are left out. A pack's year is
// taken from its name, or else from `title` (the folder's path as it is named). False with a
// one-line reason when the folder cannot be read.
bool read_shelf(const std::string& folder, const std::string& title, Shelf& shelf,
                std::string& error);
// Opens the pack and fills in what the list shows of it.
void describe_pack(ShelfPack& pack);
// Describes up to `count` packs not yet described, those from `first` on before the others;
// returns the indexes of the packs described.
std::vector<size_t> describe_some(Shelf& shelf, size_t first, size_t count);

// The year a path names: a part that is a year (1996), or a year leading or trailing a part's
// name (1996-acid, acid_1996.zip: not one digit more beside it), looked for from the last part
// to the first; 1980-2099 only. 0 when none does.
int path_year(const std::string& path);
// The first line of a FILE_ID.DIZ that holds more than blanks, without its line end and its
// leading and trailing blanks, at most DIZ_LINE bytes.
std::string diz_first_line(const std::string& diz);

// The art files (as the viewer's mask lists them) in the folder `path`.
long folder_art(const std::string& path);
// Whether the folder (the current one for ".") should open as a shelf: it holds no art file for
// the mask, but a pack that does (an archive or a folder), or a folder of such packs.
bool opens_as_shelf(const std::string& folder);
