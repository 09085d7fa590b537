# Writes the archive rules' numbers for the web page, so that they live in one place: every
#   constexpr size_t ARCHIVE_NAME = EXPRESSION;
# of the C++ rules (platform/dos/archive_rules.h) becomes a property of self.oxilArchiveRules in
# a small script that the page loads and hands to its unzipping worker (web/unzip-worker.js).
#   cmake -DHEADER=.../archive_rules.h -DOUT=.../archive-rules.js -P archive_rules_js.cmake
# An expression is evaluated as CMake's math() does (+ - * / << >> and parentheses), with
# size_t{N} read as N. The rules the page cannot do without must be there.
cmake_policy(SET CMP0057 NEW)
file(STRINGS "${HEADER}" lines REGEX "^constexpr size_t ARCHIVE_[A-Z_]+ = .*;")
set(body "")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^constexpr size_t (ARCHIVE_[A-Z_]+) = (.*);.*$" "\\1" name "${line}")
  string(REGEX REPLACE "^constexpr size_t (ARCHIVE_[A-Z_]+) = (.*);.*$" "\\2" expression "${line}")
  string(REGEX REPLACE "size_t\\{([0-9]+)\\}" "\\1" expression "${expression}")
  math(EXPR value "${expression}")
  string(APPEND body "  ${name}: ${value},\n")
  list(APPEND found ${name})
endforeach()
foreach(needed ARCHIVE_EXPANDED_LIMIT ARCHIVE_MEMBER_LIMIT)
  if(NOT needed IN_LIST found)
    message(FATAL_ERROR "${HEADER} has no ${needed}")
  endif()
endforeach()
file(WRITE "${OUT}.new"
  "// Made from platform/dos/archive_rules.h at build time: the archive rules' numbers.\n"
  "self.oxilArchiveRules = {\n${body}};\n")
file(RENAME "${OUT}.new" "${OUT}")
