// The code depends one way. The platform at the bottom, in layers: the hardware as data, the
// machine that waits, the DOS services, the pixel renderer, the backends (none reaching into
// another), the MOD-player kit, and the start-up on top. Above it the viewer's assets and its
// shared state; above those the pictures and the catalogue, side by side; the front end on top.
// The loader stands on the platform alone. The test kit is below the tests, fuzz targets and
// benchmarks, which do not reach into one another. Every quoted #include of those folders is
// checked against this table, so that a dependency the wrong way fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string folder;                    // relative to the project root
  std::vector<std::string> may_include;  // folders whose headers it may include, its own too
};

const std::vector<std::string> PROGRAM = {
    "platform",         "viewer/assets",   "viewer/base",  "viewer/picture",
    "viewer/catalogue", "viewer/frontend", "viewer/shelf", "loader"};

std::vector<std::string> program_and(std::vector<std::string> more) {
  more.insert(more.end(), PROGRAM.begin(), PROGRAM.end());
  return more;
}

const std::string PC = "platform/pc", MACHINE = "platform/machine", DOS = "platform/dos",
                  RENDER = "platform/render", BACKENDS = "platform/backends";

const std::vector<Layer> LAYERS = {
    {PC, {PC}},
    {MACHINE, {PC, MACHINE}},
    {DOS, {PC, MACHINE, DOS}},
    {RENDER, {PC, MACHINE, RENDER}},
    {BACKENDS + "/headless", {PC, MACHINE, DOS, BACKENDS + "/headless"}},
    {BACKENDS + "/terminal", {PC, MACHINE, DOS, BACKENDS + "/terminal"}},
    {BACKENDS + "/window", {PC, MACHINE, DOS, RENDER, BACKENDS + "/window"}},
    {BACKENDS + "/web", {PC, MACHINE, DOS, RENDER, BACKENDS + "/web"}},
    {"platform/modkit", {PC, MACHINE, DOS, "platform/modkit"}},
    {"platform/start", {"platform"}},
    {"viewer/assets", {"platform", "viewer/assets"}},
    {"viewer/base", {"platform", "viewer/assets", "viewer/base"}},
    {"viewer/picture", {"platform", "viewer/assets", "viewer/base", "viewer/picture"}},
    {"viewer/catalogue", {"platform", "viewer/assets", "viewer/base", "viewer/catalogue"}},
    {"viewer/shelf",
     {"platform", "viewer/assets", "viewer/base", "viewer/catalogue", "viewer/shelf"}},
    {"viewer/frontend",
     {"platform", "viewer/assets", "viewer/base", "viewer/picture", "viewer/catalogue",
      "viewer/shelf", "viewer/frontend"}},
    {"loader", {"platform", "loader"}},
    {"testkit", {"platform", "testkit"}},
    {"fuzz", program_and({"testkit", "fuzz"})},
    {"bench", program_and({"testkit", "bench"})},
    {"tests", program_and({"testkit", "tests", "fuzz/entries.h"})},
};

bool under(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder + "/");
}

// The layer a file or included path belongs to: the longest folder of the table holding it.
const Layer* layer_of(const std::string& path) {
  const Layer* best = nullptr;
  for (const Layer& l : LAYERS)
    if (under(path, l.folder) && (!best || l.folder.size() > best->folder.size())) best = &l;
  return best;
}

// Quoted includes of a file, as paths from the project root: a path that names a folder of the
// root is taken as it is, any other relative to the including file.
std::vector<std::string> includes_of(const fs::path& root, const fs::path& file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, m, include_line)) continue;
    std::string name = m[1];
    std::string top = name.substr(0, name.find('/'));
    fs::path resolved = name.find('/') != std::string::npos && fs::is_directory(root / top)
                            ? fs::path(name)
                            : fs::relative(file.parent_path(), root) / name;
    found.push_back(resolved.lexically_normal().generic_string());
  }
  return found;
}

TEST(IncludeDirection, EveryIncludeGoesDownOrSideways) {
  const fs::path root = PROJECT_ROOT;
  std::map<std::string, int> files_per_layer;
  for (const Layer& layer : LAYERS) {
    for (const auto& e : fs::recursive_directory_iterator(root / layer.folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (layer_of(rel) != &layer) continue;  // a deeper layer of the table checks it
      ++files_per_layer[layer.folder];
      for (const std::string& inc : includes_of(root, e.path())) {
        if (!layer_of(inc)) continue;  // generated headers, tools
        bool allowed = false;
        for (const std::string& f : layer.may_include) allowed = allowed || under(inc, f);
        EXPECT_TRUE(allowed) << rel << " includes " << inc << ", above or beside its layer "
                             << layer.folder;
      }
    }
  }
  for (const Layer& layer : LAYERS)
    EXPECT_GT(files_per_layer[layer.folder], 0) << "no source found in " << layer.folder;
}

// The rules the table exists for, stated on their own so that an edit of the table cannot lift
// them. What the pictures and the catalogue need of the front end's options lives below them.
TEST(IncludeDirection, ThePicturesAndTheCatalogueNeedNoFrontEndHeader) {
  const fs::path root = PROJECT_ROOT;
  for (const std::string folder :
       {"viewer/picture", "viewer/catalogue", "viewer/base", "viewer/shelf"})
    for (const auto& e : fs::recursive_directory_iterator(root / folder))
      for (const std::string& inc : includes_of(root, e.path()))
        EXPECT_FALSE(under(inc, "viewer/frontend"))
            << fs::relative(e.path(), root).generic_string() << " includes " << inc;
}

// The hardware waits for nothing: a key press and a file's bytes travel up from it one way,
// never back down through the machine. No backend reaches into another, and nothing below the
// backends (nor the backends' own users but the start-up) names one.
TEST(IncludeDirection, ThePlatformLayersIncludeOneWay) {
  const fs::path root = PROJECT_ROOT;
  const std::string backends = "platform/backends/";
  for (const std::string folder : {"platform/pc", "platform/machine", "platform/dos",
                                   "platform/render", "platform/modkit", "platform/backends"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string rel = fs::relative(e.path(), root).generic_string();
      // The backend folder of the file itself (platform/backends/NAME), or none.
      std::string own = "-";
      if (rel.starts_with(backends)) own = rel.substr(0, rel.find('/', backends.size()));
      for (const std::string& inc : includes_of(root, e.path())) {
        EXPECT_TRUE(!under(inc, "platform/backends") || under(inc, own))
            << rel << " includes the backend header " << inc;
        EXPECT_TRUE(!under(rel, "platform/pc") || under(inc, "platform/pc"))
            << rel << " (hardware) includes " << inc;
      }
    }
  }
}

}  // namespace
