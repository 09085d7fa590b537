// Unzips packs for the page (web/oxil.js) off its main thread, so that no ZIP, however it is
// made, can hold the page still: the entries expand piece by piece (fflate's streaming Unzip)
// and the unzipping stops as soon as the archive passes the bounds of the program's archive
// rules (their numbers come with each job, made from platform/dos/archive_rules.h).
//
// A job: { id, zip: Blob | ArrayBuffer, rules }. Answers, in order:
//   { id, entries: [{ path, raw, data }] }   a batch of entries, their buffers transferred
//                                            (raw and data are views, the small ones of one
//                                            shared buffer); data is null for an entry that
//                                            cannot be read
//   { id, done: true }                       or { id, error: 'why' }
// path is the entry's name as fflate decodes it, raw its name as the bytes stored, with '\'
// read as the folder separator of a DOS or Windows archiver (as libarchive does on the desktop).
'use strict';
if (typeof fflate === 'undefined') importScripts('fflate.js');

// Compressed bytes handed to the inflater at a time: at most about 1032 times as much comes out
// of them, so the bound is passed by a few MiB at most before the unzipping stops.
const PUSH_BYTES = 16 << 10;
// Entries and bytes sent in one message: each message is taken in quickly by the page.
const BATCH_ENTRIES = 512;
const BATCH_BYTES = 16 << 20;
// An entry smaller than this travels in its batch's shared buffer, a larger one in its own.
const SHARED_BYTES = 64 << 10;

// The words of the program's archive rules when the archive passes a bound.
function expandedWords(rules) {
  return `the archive expands to more than ${rules.ARCHIVE_EXPANDED_LIMIT / (1 << 20)} MiB; unpack it to view it`;
}
function membersWords(rules) {
  return `the archive has more than ${rules.ARCHIVE_MEMBER_LIMIT} members; unpack it to view it`;
}

// Each entry of a ZIP's central directory: its name as the bytes stored (keyed by the name as
// fflate decodes it) and whether a DOS or Windows archiver made it. null when the ZIP has no
// end of central directory: a ZIP cut short, or no ZIP at all.
function storedNames(bytes) {
  const names = new Map();
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = bytes.length - 22;
  const lowest = Math.max(0, end - 65535);
  while (end >= lowest && dv.getUint32(end, true) !== 0x06054b50) end--;
  if (end < lowest) return null;
  let at = dv.getUint32(end + 16, true), count = dv.getUint16(end + 10, true);
  // A ZIP64 archive keeps the directory's place and size in a record of its own, which a
  // locator just before the end record points to.
  if (end >= 20 && dv.getUint32(end - 20, true) === 0x07064b50) {
    const record = Number(dv.getBigUint64(end - 12, true));
    if (record + 56 <= bytes.length && dv.getUint32(record, true) === 0x06064b50) {
      count = Number(dv.getBigUint64(record + 32, true));
      at = Number(dv.getBigUint64(record + 48, true));
    }
  }
  const utf8 = new TextDecoder();
  for (let n = count; n > 0 && at + 46 <= bytes.length; n--) {
    if (dv.getUint32(at, true) !== 0x02014b50) break;
    const length = dv.getUint16(at + 28, true);
    const raw = bytes.slice(at + 46, at + 46 + length);
    const isUtf8 = (dv.getUint16(at + 8, true) & 0x800) !== 0;
    // fflate reads a name without the UTF-8 flag one byte a character.
    const name = isUtf8 ? utf8.decode(raw) : String.fromCharCode(...raw);
    names.set(name, { raw, dos: bytes[at + 5] === 0 });
    at += 46 + length + dv.getUint16(at + 30, true) + dv.getUint16(at + 32, true);
  }
  return names;
}

function rawName(names, name) {
  const stored = names.get(name);
  let raw = stored ? stored.raw.slice() : new TextEncoder().encode(name);
  if (stored && stored.dos && !raw.includes(0x2f) && raw.includes(0x5c)) raw = raw.map((b) => (b === 0x5c ? 0x2f : b));
  return raw;
}

function unzip(id, bytes, rules) {
  const names = storedNames(bytes);
  if (!names) throw new Error('not a whole ZIP file (it has no central directory)');
  const memberLimit = rules.ARCHIVE_MEMBER_LIMIT;
  let batch = [], batchBytes = 0, expanded = 0, members = 0, failure = null;
  const send = () => {
    if (!batch.length) return;
    // The names and the small entries share one buffer: the page takes in a few objects, not
    // thousands (each buffer costs its garbage collector).
    let total = 0;
    for (const e of batch) total += e.raw.length + (e.data && e.data.length < SHARED_BYTES ? e.data.length : 0);
    const block = new Uint8Array(total);
    const transfer = [block.buffer];
    let at = 0;
    const share = (bytes) => {
      block.set(bytes, at);
      return block.subarray(at, (at += bytes.length));
    };
    for (const e of batch) {
      e.raw = share(e.raw);
      if (e.data && e.data.length < SHARED_BYTES) e.data = share(e.data);
      else if (e.data) transfer.push(e.data.buffer);
    }
    self.postMessage({ id, entries: batch }, transfer);
    batch = [];
    batchBytes = 0;
  };
  const finish = (entry, chunks, size) => {
    if (chunks) {
      const data = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) { data.set(c, at); at += c.length; }
      entry.data = data;
    }
    batch.push(entry);
    batchBytes += size;
    if (batch.length >= BATCH_ENTRIES || batchBytes >= BATCH_BYTES) send();
  };
  const open = [];  // entries whose data has not ended yet
  const unzipper = new fflate.Unzip((file) => {
    if (failure) return;
    if (memberLimit !== undefined && ++members > memberLimit) { failure = membersWords(rules); return; }
    if (file.name.endsWith('/')) return;  // a folder
    const entry = { path: file.name, raw: rawName(names, file.name), data: null };
    let chunks = [], size = 0;
    open.push(entry);
    file.ondata = (err, chunk, final) => {
      if (failure || !chunks) return;
      if (err) {
        // Damaged data: the entry is handed over unreadable, as the desktop keeps it.
        chunks = null;
      } else {
        expanded += chunk.length;
        if (expanded > rules.ARCHIVE_EXPANDED_LIMIT) { failure = expandedWords(rules); file.terminate(); return; }
        chunks.push(chunk);
        size += chunk.length;
        if (!final) return;
      }
      open.splice(open.indexOf(entry), 1);
      finish(entry, chunks, chunks ? size : 0);
      chunks = null;
    };
    file.start();
  });
  unzipper.register(fflate.UnzipInflate);
  try {
    for (let at = 0; at < bytes.length && !failure; at += PUSH_BYTES)
      unzipper.push(bytes.subarray(at, at + PUSH_BYTES), at + PUSH_BYTES >= bytes.length);
  } catch (err) {
    // The ZIP ends inside an entry: what has ended is kept, the rest is unreadable.
    if (failure) throw new Error(failure);
    void err;
  }
  if (failure) throw new Error(failure);
  for (const entry of open.splice(0)) finish(entry, null, 0);
  send();
}

self.onmessage = async (e) => {
  const { id, zip, rules } = e.data;
  try {
    const bytes = new Uint8Array(zip instanceof Blob ? await zip.arrayBuffer() : zip);
    unzip(id, bytes, rules);
    self.postMessage({ id, done: true });
  } catch (err) {
    self.postMessage({ id, error: String(err.message || err) });
  }
};
