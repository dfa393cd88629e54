// Just enough multipart/form-data to read the drive upload: field names,
// text values and one file's bytes. File names are kept as data only.

function boundaryOf(contentType) {
  const match = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType ?? '');
  return match ? (match[1] ?? match[2]) : null;
}

function parseHeaders(text) {
  const headers = {};
  for (const line of text.split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

/** Answers {fields: {name: text}, files: {name: {fileName, type, data}}} or null when malformed. */
export function parseMultipart(body, contentType) {
  const boundary = boundaryOf(contentType);
  if (!boundary) return null;
  const delimiter = Buffer.from(`--${boundary}`);
  const fields = {};
  const files = {};
  let position = body.indexOf(delimiter);
  if (position < 0) return null;
  for (;;) {
    position += delimiter.length;
    if (body.subarray(position, position + 2).toString() === '--') return { fields, files };
    position += 2; // CR LF after the delimiter
    const headEnd = body.indexOf('\r\n\r\n', position);
    if (headEnd < 0) return null;
    const headers = parseHeaders(body.subarray(position, headEnd).toString('utf8'));
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headEnd + 4);
    if (next < 0) return null;
    const data = body.subarray(headEnd + 4, next);
    const disposition = headers['content-disposition'] ?? '';
    const name = /\bname="([^"]*)"/.exec(disposition)?.[1];
    const fileName = /\bfilename="([^"]*)"/.exec(disposition)?.[1];
    if (name != null) {
      if (fileName != null) files[name] = { fileName, type: headers['content-type'] ?? '', data: Buffer.from(data) };
      else fields[name] = data.toString('utf8');
    }
    position = next + 2;
  }
}
