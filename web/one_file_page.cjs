// Makes the viewer's page as one file that opens from a file:// address, where a page can
// fetch nothing beside it: index.html with its style, its scripts and the viewer (built with
// its wasm and art inside, SINGLE_FILE) written into it, and the unzipping worker's script
// (fflate and unzip-worker.js) kept in an element of its own for the page to start it from.
// The manifest stays out: an app is installed from the site.
//   node one_file_page.cjs WEB_SOURCE SITE VIEWER_JS OUT_HTML
'use strict';
const fs = require('fs');
const path = require('path');

const [source, site, viewerJs, out] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, 'utf8');

// Text inside a <script> or <style> element ends at the first "</script" or "</style"; in the
// scripts these only occur inside strings, regular expressions or comments, where "<\/" means
// the same.
const inert = (text) => text.replace(/<\/(script|style)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

let html = read(path.join(source, 'index.html'));
function replace(tag, by) {
  if (!html.includes(tag)) throw new Error(`index.html has no ${tag}`);
  html = html.split(tag).join(by);
}
replace('<link rel="stylesheet" href="oxil.css">', `<style>\n${inert(read(path.join(source, 'oxil.css')))}</style>`);
replace('<link rel="manifest" href="manifest.webmanifest">\n', '');
const script = (text) => `<script>\n${inert(text)}\n</script>`;
replace('<script src="archive-rules.js"></script>', script(read(path.join(site, 'archive-rules.js'))));
// fflate's licence goes with the copy of it.
const licence = `/* fflate, ${read(path.join(site, 'fflate-LICENSE.txt')).replace(/\*\//g, '* /')} */`;
const worker = `${licence}\n${read(path.join(site, 'fflate.js'))}\n${read(path.join(source, 'unzip-worker.js'))}`;
replace('<script src="oxil-viewer.js"></script>',
  `<script type="text/plain" id="unzip-worker-source">\n${inert(worker)}\n</script>\n${script(read(viewerJs))}`);
replace('<script src="oxil.js"></script>', script(read(path.join(source, 'oxil.js'))));
fs.writeFileSync(`${out}.new`, html);
fs.renameSync(`${out}.new`, out);
