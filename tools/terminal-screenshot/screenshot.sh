#!/bin/sh
# Makes docs/viewer-in-xterm.png: the viewer's menu in an xterm that uses the "Px IBM VGA8" font
# (Debian's fonts-pc) at 12 points on a 96 dpi virtual X display: 16 pixels, so that each pixel
# is one dot of the IBM VGA 8x16 font, in 80x25 cells of 8x16 pixels.
#
# Not part of the build or the tests; run it by hand after `make build`, from the project root:
#   tools/terminal-screenshot/screenshot.sh [BUILD_DIR] [OUTPUT.png]
# Needs: xvfb, xterm, imagemagick (import) and fonts-pc, for example
#   apt-get install xvfb xterm imagemagick fonts-pc
set -eu

build=${1:-build}
out=${2:-docs/viewer-in-xterm.png}
viewer=$(cd "$build/viewer" && pwd)/viewer
art=$(cd examples/art && pwd)
for tool in Xvfb xterm import fc-list; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[ -x "$viewer" ] || { echo "screenshot: no viewer in $build (run make build)" >&2; exit 1; }
fc-list : family | grep -qx "Px IBM VGA8" || { echo "screenshot: font Px IBM VGA8 missing (fonts-pc)" >&2; exit 1; }

display=:97
Xvfb "$display" -dpi 96 -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
xterm=""
trap '[ -n "$xterm" ] && kill "$xterm" 2>/dev/null; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1

# No border or scroll bar, so the 80x25 cells fill the 640x400 screen; direct colour, so the
# viewer's 24-bit VGA colours are shown as they are.
DISPLAY=$display xterm -geometry 80x25+0+0 -b 0 -bw 0 +sb -bg black -fg '#AAAAAA' \
  -fa 'Px IBM VGA8' -fs 12 -xrm 'XTerm*directColor: true' \
  -e env TERM=xterm-256color VIEWER_COLOR=truecolor sh -c "cd '$art' && exec '$viewer'" &
xterm=$!
sleep 4  # the menu rises, then waits for a key

mkdir -p "$(dirname "$out")"
DISPLAY=$display import -window root "$out"
echo "screenshot: wrote $out"
