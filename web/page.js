// The page around the editor's canvas: its size, the full-screen button, the keys on the screen,
// the colour chart, the files of drive C with their downloads and uploads, the kept copies, and
// the service worker that keeps the page usable offline. The editor itself is quildot.js.
'use strict';

// The pointer paints on the canvas and Ctrl+Z undoes unless the exact editor, keys only, was
// chosen (it is read as the program starts: the switch reloads the page).
var quildotExact = false;
try { quildotExact = localStorage.getItem('quildot-exact') === '1'; } catch (e) {}

var Module = {
  canvas: document.getElementById('screen'),
  arguments: quildotExact ? [] : ['--pointer', '--undo'],
  // The chart waits for the first frame: it is not needed before the picture is shown.
  onPalette: function(rgba) { setTimeout(function() { QuildotPage.drawChart(rgba); }, 0); },
  onFilesChanged: function() {
    QuildotPage.listFiles();
    QuildotPage.listKept();
  },
  onStatus: function(status) { QuildotPage.showStatus(status); },
  onPresent: function() { QuildotPage.followPicture(); },
};

var QuildotPage = {
  // How the screen is shown in its box: `zoom` times the whole screen at its crisp size, moved
  // by (x, y) CSS pixels; on a narrow screen the picture's cells large (`picture`), following
  // the picture's size.
  view: {zoom: 1, x: 0, y: 0, picture: null, size: 0},

  // CSS pixels a screen pixel is wide at zoom 1: the largest whole number of times the 320 x 240
  // box that fits, in the screen's own pixels (so that it stays crisp where a page pixel is more
  // than one of them).
  unit: function() {
    var box = document.getElementById('screen-box');
    var ratio = window.devicePixelRatio || 1;
    return Math.max(1, Math.floor(Math.min(box.clientWidth * ratio / 320,
                                           box.clientHeight * ratio / 240))) / ratio;
  },

  // The canvas placed: centred where it is smaller than the box, else covering it.
  place: function() {
    var v = QuildotPage.view, box = document.getElementById('screen-box');
    var canvas = document.getElementById('screen');
    var w = 320 * QuildotPage.unit() * v.zoom, h = w * 3 / 4;
    var fit = function(at, size, room) {
      return size <= room ? (room - size) / 2 : Math.min(0, Math.max(room - size, at));
    };
    v.x = fit(v.x, w, box.clientWidth);
    v.y = fit(v.y, h, box.clientHeight);
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.style.transform = 'translate(' + v.x + 'px,' + v.y + 'px)';
  },

  // The whole screen; or, on a touch screen or a narrow one where a cell of the picture would be
  // smaller than a finger (12 CSS pixels), the picture's canvas as large as the box shows it.
  fitScreen: function() {
    var v = QuildotPage.view;
    if (v.picture === null) {
      v.picture = 5 * QuildotPage.unit() < 12 &&
          matchMedia('(pointer: coarse), (max-width: 40rem)').matches;
    }
    v.zoom = 1;
    v.size = v.picture && Module.quildot ? Module.quildot.pictureSize() : 0;
    if (v.size) {
      var box = document.getElementById('screen-box'), unit = QuildotPage.unit();
      var width = 5 * (v.size >> 8) + 1, height = 5 * (v.size & 255) + 1;
      v.zoom = Math.max(1, Math.min(box.clientWidth / (width * unit),
                                    box.clientHeight / (height * unit * 1.2)));
      v.x = v.y = 0;
    }
    QuildotPage.place();
  },

  // A new size of picture (G, L) is shown large again.
  followPicture: function() {
    var v = QuildotPage.view;
    if (v.picture && Module.quildot.pictureSize() !== v.size) QuildotPage.fitScreen();
  },

  whole: function() {
    QuildotPage.view.picture = false;
    QuildotPage.fitScreen();
  },

  // What the editor says: the tool bar marks its tool and switches (and keeps them for the next
  // start), the chart its colour; while a question waits, the field for the answer has the focus
  // where there is no keyboard (a touch screen, a narrow one), so that the phone shows its own.
  showStatus: function(status) {
    // The tools of the last run are chosen again as soon as the editor waits for a command.
    var q = Module.quildot;
    if (!QuildotPage.restored && status.waiting === 1) {
      QuildotPage.restored = true;
      var kept = null;
      try { kept = JSON.parse(localStorage.getItem('quildot-tools')); } catch (e) {}
      if (kept && kept.tool !== status.tool) q.choose(1, kept.tool);
      if (kept && kept.pixelPerfect !== status.pixelPerfect) q.choose(2, kept.pixelPerfect);
      if (kept && kept.filledRectangle !== status.filledRectangle) q.choose(3, kept.filledRectangle);
    } else if (QuildotPage.restored) {
      try {
        localStorage.setItem('quildot-tools', JSON.stringify({tool: status.tool,
            pixelPerfect: status.pixelPerfect, filledRectangle: status.filledRectangle}));
      } catch (e) {}
    }
    document.querySelectorAll('#toolbar [data-tool]').forEach(function(b, i) {
      b.setAttribute('aria-pressed', String(status.tool === i + 1));
    });
    var pressed = function(name, on) {
      document.querySelector('[data-switch="' + name + '"]').setAttribute('aria-pressed', String(!!on));
    };
    pressed('pixel-perfect', status.pixelPerfect);
    pressed('filled', status.filledRectangle);
    var before = document.querySelector('#chart .current');
    if (before) before.classList.remove('current');
    var swatch = document.querySelector('#chart [data-colour="' + status.colour + '"]');
    if (swatch) {
      swatch.classList.add('current');
      // The strip of colours on a phone brings the current one into view.
      var chart = swatch.parentNode;
      if (chart.scrollWidth > chart.clientWidth) {
        chart.scrollLeft = swatch.offsetLeft - chart.offsetLeft - chart.clientWidth / 2;
      }
    }
    QuildotPage.ask(status.waiting > 1);
  },

  // The field for a typed answer, shown while a question waits where there is no keyboard:
  // numbers at C and G, a name at S and L (which the page tells by the key that asked).
  asking: false,
  ask: function(asking) {
    var field = document.getElementById('answer');
    asking = asking && matchMedia('(pointer: coarse), (max-width: 40rem)').matches;
    if (asking === QuildotPage.asking) return;
    QuildotPage.asking = asking;
    document.body.classList.toggle('asking', asking);
    field.value = QuildotPage.typed = '';
    if (!asking) {
      if (document.activeElement === field) document.getElementById('screen').focus();
      return;
    }
    var command = Module.quildot.lastCommand;
    var numbers = command === 'c' || command === 'g';
    field.inputMode = numbers ? 'numeric' : 'text';
    document.querySelector('#answer-box span').textContent =
        command === 'c' ? 'Colour' : command === 'g' ? 'Width, height' : 'Name';
    field.focus();
  },

  drawChart: function(rgba) {
    var chart = document.getElementById('chart');
    chart.textContent = '';
    for (var i = 0; i < 256; ++i) {
      var cell = document.createElement('div');
      var r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
      cell.textContent = String(i);
      cell.dataset.colour = String(i);
      cell.style.background = 'rgb(' + r + ',' + g + ',' + b + ')';
      // Dark numbers on light colours, light on dark: legible on every swatch.
      cell.style.color = 0.299 * r + 0.587 * g + 0.114 * b > 140 ? '#000' : '#fff';
      cell.title = 'colour ' + i;
      chart.appendChild(cell);
    }
    if (Module.quildot.status) QuildotPage.showStatus(Module.quildot.status);
  },

  status: function(text, isError) {
    var line = document.getElementById('file-status');
    line.textContent = text;
    line.className = isError ? 'error' : '';
  },

  save: function(blob, name) {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
  },

  button: function(label, action, data) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    for (var key in data) button.dataset[key] = data[key];
    button.onclick = action;
    return button;
  },

  exists: function(name) { return Module.quildot.folders[Module.quildot.drive].has(name); },

  // Drive C changes only through the program: the page hands it the bytes in /tmp and asks.
  request: function(kind, argument, done, bytes) {
    if (bytes) Module.quildot.folders['/tmp'].set('upload.file', bytes);
    return Module.quildot.request(kind, argument).then(function(answer) {
      QuildotPage.status(answer.message || done, !!answer.message);
      return !answer.message;
    });
  },

  listFiles: function() {
    var list = document.getElementById('file-list');
    var q = Module.quildot;
    list.textContent = '';
    if (!q.mounted) return;
    var names = q.names(q.drive);
    if (!names.length) {
      var empty = list.insertRow();
      empty.insertCell().textContent = 'No pictures saved yet.';
    }
    names.forEach(function(name) {
      var row = list.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = q.folders[q.drive].get(name).length + ' bytes';
      var actions = row.insertCell();
      [['picture file', function() { QuildotPage.downloadFile(name); }],
       ['PNG \u00d71', function() { QuildotPage.downloadPng(name, 1); }],
       ['PNG \u00d78', function() { QuildotPage.downloadPng(name, 8); }],
       ['rename', function() { QuildotPage.rename(name); }],
       ['delete', function() { QuildotPage.remove(name); }]].forEach(function(a) {
        actions.appendChild(QuildotPage.button(a[0], a[1], {file: name}));
      });
    });
  },

  downloadFile: function(name) {
    var bytes = Module.quildot.folders[Module.quildot.drive].get(name);
    QuildotPage.save(new Blob([bytes], {type: 'application/octet-stream'}), name);
  },

  // A name the editor can type: capitals, at most 8 characters, a dot and 3 more.
  driveName: function(fileName, dropExtension) {
    var clean = function(part) { return part.toUpperCase().replace(/[^A-Z0-9_\-]/g, ''); };
    var dot = fileName.lastIndexOf('.');
    var base = dot > 0 ? fileName.slice(0, dot) : fileName;
    var extension = dot > 0 && !dropExtension ? clean(fileName.slice(dot + 1)).slice(0, 3) : '';
    base = clean(base).slice(0, 8) || 'UPLOAD';
    return extension ? base + '.' + extension : base;
  },

  rename: function(name) {
    var answer = window.prompt('New name for ' + name + ' on drive C', name);
    if (answer === null || !answer.trim()) return;
    var to = QuildotPage.driveName(answer.trim(), false);
    if (to === name) return;
    if (QuildotPage.exists(to) &&
        !window.confirm(to + ' is on drive C already. Replace it with ' + name + '?')) {
      return;
    }
    QuildotPage.request('rename', name + '\n' + to, name + ' is now ' + to);
  },

  remove: function(name) {
    if (!window.confirm('Delete ' + name + ' from drive C?')) return;
    QuildotPage.request('delete', name, name + ' deleted');
  },

  // The kept copies of pictures thrown away or left with unsaved changes, newest first, each as
  // a small picture with its size, when it was kept and what threw it away.
  listKept: function() {
    var list = document.getElementById('kept');
    var q = Module.quildot;
    list.textContent = '';
    if (!q.mounted) return;
    var names = q.keptCopies().reverse();
    names.forEach(function(name) {
      var item = document.createElement('li');
      var bytes = q.readFile(q.kept + '/' + name);
      var thumb = QuildotPage.thumbnail(bytes);
      var cause = /_([a-z]+)\.pic$/.exec(name);
      cause = cause && q.causes.filter(function(c) { return c[0] === cause[1]; })[0];
      item.appendChild(thumb);
      item.appendChild(document.createTextNode(' ' + QuildotPage.sizeOf(bytes) + ', ' +
                                               QuildotPage.keptWhen(name) +
                                               (cause ? ', ' + cause[1] : '') + ' '));
      item.appendChild(QuildotPage.button('restore onto drive C',
                                          function() { QuildotPage.restore(name); },
                                          {kept: name, action: 'restore'}));
      item.appendChild(QuildotPage.button('download', function() {
        QuildotPage.save(new Blob([bytes], {type: 'application/octet-stream'}), name);
      }, {kept: name, action: 'download'}));
      list.appendChild(item);
    });
    document.getElementById('kept-none').hidden = names.length > 0;
    QuildotPage.offer();
  },

  // The 16-bit number at the start of record `record` of a picture file (0 past its end): the
  // height, the width, then the cells row by row.
  record: function(bytes, record) {
    var at = (record - 1) * 128;
    return at + 1 < bytes.length ? (bytes[at] | bytes[at + 1] << 8) << 16 >> 16 : 0;
  },
  sizeOf: function(bytes) {
    return QuildotPage.record(bytes, 2) + ' \u00d7 ' + QuildotPage.record(bytes, 1);
  },

  // A picture file drawn one pixel a cell in the palette's colours (the low 8 bits of each
  // colour number, as the preview shows it), at most 30 x 30.
  thumbnail: function(bytes, canvas) {
    canvas = canvas || document.createElement('canvas');
    canvas.className = 'thumb';
    var height = Math.min(30, QuildotPage.record(bytes, 1));
    var width = Math.min(30, QuildotPage.record(bytes, 2));
    canvas.width = Math.max(1, width);
    canvas.height = Math.max(1, height);
    var context = canvas.getContext('2d');
    var image = context.createImageData(canvas.width, canvas.height);
    var palette = Module.quildot.palette;
    for (var y = 0; palette && y < height; ++y) {
      for (var x = 0; x < width; ++x) {
        var colour = QuildotPage.record(bytes, width * y + x + 3) & 255;
        image.data.set(palette.subarray(4 * colour, 4 * colour + 4), 4 * (y * canvas.width + x));
      }
    }
    context.putImageData(image, 0, 0);
    return canvas;
  },

  // After a reload or a return to a page that kept a copy as it went, the line above the picture
  // offers that copy back: onto drive C as KEPTn, and loaded with L while the editor waits for a
  // command.
  offer: function() {
    var q = Module.quildot, line = document.getElementById('offer');
    var name = null;
    try { name = localStorage.getItem('quildot-left'); } catch (e) {}
    var bytes = name && q.readFile(q.kept + '/' + name);
    line.hidden = !bytes;
    if (!bytes) return;
    QuildotPage.thumbnail(bytes, line.querySelector('canvas'));
    line.querySelector('span').textContent = 'The picture you left unsaved (' +
        QuildotPage.sizeOf(bytes) + ', ' + QuildotPage.keptWhen(name) + ') is kept.';
    line.onclick = function(e) {
      var action = e.target.dataset.action;
      if (!action) return;
      try { localStorage.removeItem('quildot-left'); } catch (error) {}
      line.hidden = true;
      if (action === 'take-back') {
        QuildotPage.restore(name).then(function(to) {
          if (to && q.waiting() === 1) q.typeText('l' + to + '\r');
          document.getElementById('screen').focus();
        });
      }
    };
  },

  // When a copy was kept, in local time, from its name (UTC, or local time in older names).
  keptWhen: function(name) {
    var utc = /_(\d{4}-\d\d-\d\d)T(\d\d)-(\d\d)-(\d\d)\.(\d{3})Z/.exec(name);
    if (utc) {
      return new Date(utc[1] + 'T' + utc[2] + ':' + utc[3] + ':' + utc[4] + '.' + utc[5] + 'Z')
          .toLocaleString();
    }
    return name.replace(/^(\d+-\d+-\d+)_(\d+)-(\d+)-(\d+)\..*$/, '$1 $2:$3:$4');
  },

  // A kept copy becomes the picture file KEPTn on drive C (the first n free), byte for byte.
  restore: function(name) {
    var n = 1;
    while (QuildotPage.exists('KEPT' + n)) ++n;
    var to = 'KEPT' + n;
    return QuildotPage.request('store', to, 'The copy kept ' + QuildotPage.keptWhen(name) + ' is now ' +
                               to + ' on drive C',
                               Module.quildot.readFile(Module.quildot.kept + '/' + name))
        .then(function(ok) { return ok && to; });
  },

  // PNG chunks: length, type, body, CRC.
  crcTable: null,
  crc: function(bytes) {
    var table = QuildotPage.crcTable;
    if (!table) {
      table = QuildotPage.crcTable = new Int32Array(256);
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c;
      }
    }
    var crc = -1;
    for (var i = 0; i < bytes.length; ++i) crc = table[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  },

  chunk: function(type, body) {
    var out = new Uint8Array(12 + body.length);
    var view = new DataView(out.buffer);
    view.setUint32(0, body.length);
    for (var i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(body, 8);
    view.setUint32(8 + body.length, QuildotPage.crc(out.subarray(4, 8 + body.length)));
    return out;
  },

  squeeze: function(bytes, how) {
    var stream = new Blob([bytes]).stream().pipeThrough(
        how === 'deflate' ? new CompressionStream('deflate') : new DecompressionStream('deflate'));
    return new Response(stream).arrayBuffer().then(function(b) { return new Uint8Array(b); });
  },

  // An indexed PNG with the whole 256-colour palette, each cell `scale` x `scale` pixels, as
  // quildot-pic writes it; colour 0 transparent when asked. Deflated by the browser itself.
  indexedPng: function(width, height, colours, scale, transparent) {
    var w = width * scale, h = height * scale;
    var raw = new Uint8Array((w + 1) * h);
    for (var y = 0; y < h; ++y) {
      for (var x = 0; x < w; ++x) {
        raw[y * (w + 1) + 1 + x] = colours[Math.floor(y / scale) * width + Math.floor(x / scale)];
      }
    }
    var header = new Uint8Array(13);
    var view = new DataView(header.buffer);
    view.setUint32(0, w);
    view.setUint32(4, h);
    header[8] = 8;
    header[9] = 3;
    var rgba = Module.quildot.palette;
    var palette = new Uint8Array(768);
    for (var i = 0; i < 256; ++i) palette.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
    return QuildotPage.squeeze(raw, 'deflate').then(function(data) {
      var parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
                   QuildotPage.chunk('IHDR', header), QuildotPage.chunk('PLTE', palette)];
      if (transparent) parts.push(QuildotPage.chunk('tRNS', new Uint8Array([0])));
      parts.push(QuildotPage.chunk('IDAT', data), QuildotPage.chunk('IEND', new Uint8Array(0)));
      return new Blob(parts, {type: 'image/png'});
    });
  },

  // The program reads the picture with its codec and hands back the colour numbers of its cells.
  downloadPng: function(name, scale) {
    var transparent = document.getElementById('transparent').checked;
    return Module.quildot.request('colours', name).then(function(answer) {
      if (answer.message) { QuildotPage.status(answer.message, true); return; }
      return QuildotPage.indexedPng(answer.width, answer.height, answer.colours, scale, transparent)
          .then(function(blob) {
            QuildotPage.save(blob, name + (scale === 1 ? '' : '-x' + scale) + '.png');
            QuildotPage.status(name + ' downloaded as a PNG', false);
          });
    });
  },

  // The largest picture a PNG upload may be: 30 x 30 cells, each up to 64 pixels square.
  largestSide: 30,
  largestScale: 64,

  // The scales at which a width x height image can be an exact enlargement of a picture of at
  // most 30 x 30 cells, largest first: [1] for a picture at actual size, none when it is too big.
  scales: function(width, height) {
    var most = QuildotPage.largestSide;
    if (width < 1 || height < 1) return [];
    if (width <= most && height <= most) return [1];
    var scales = [];
    for (var k = QuildotPage.largestScale; k >= 2; --k) {
      if (width % k === 0 && height % k === 0 && width / k <= most && height / k <= most) {
        scales.push(k);
      }
    }
    return scales;
  },

  // Reads the PNG's header from its first 33 bytes: nothing else is read of an image too big.
  pngHeader: function(file) {
    return file.slice(0, 33).arrayBuffer().then(function(buffer) {
      var b = new Uint8Array(buffer);
      var signature = [137, 80, 78, 71, 13, 10, 26, 10];
      if (b.length < 33 || signature.some(function(v, i) { return b[i] !== v; }) ||
          String.fromCharCode(b[12], b[13], b[14], b[15]) !== 'IHDR') {
        throw new Error('not a PNG');
      }
      var view = new DataView(buffer);
      return {width: view.getUint32(16), height: view.getUint32(20), depth: b[24], colour: b[25],
              interlace: b[28]};
    });
  },

  // An 8-bit indexed PNG read here, so that each pixel's index and the palette reach the
  // program: a colour number whose colour another shares comes back as itself.
  readIndexed: function(bytes, header) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var palette = new Uint8Array(0), alphas = new Uint8Array(0), data = [];
    for (var at = 8; at + 12 <= bytes.length;) {
      var length = view.getUint32(at);
      var type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
      var body = bytes.subarray(at + 8, at + 8 + length);
      if (type === 'PLTE') palette = body;
      if (type === 'tRNS') alphas = body;
      if (type === 'IDAT') data.push(body);
      at += 12 + length;
    }
    return QuildotPage.squeeze(new Blob(data), 'inflate').then(function(raw) {
      var w = header.width, h = header.height;
      if (raw.length < (w + 1) * h) throw new Error('a PNG cut short');
      var indices = new Uint8Array(w * h);
      for (var y = 0; y < h; ++y) {
        var filter = raw[y * (w + 1)];
        for (var x = 0; x < w; ++x) {
          var a = x > 0 ? indices[y * w + x - 1] : 0;
          var b = y > 0 ? indices[(y - 1) * w + x] : 0;
          var c = x > 0 && y > 0 ? indices[(y - 1) * w + x - 1] : 0;
          var p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          var predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
          indices[y * w + x] = (raw[y * (w + 1) + 1 + x] + predicted) & 255;
        }
      }
      var rgba = new Uint8Array(w * h * 4);
      for (var i = 0; i < w * h; ++i) {
        var n = indices[i];
        rgba[4 * i] = palette[3 * n] | 0;
        rgba[4 * i + 1] = palette[3 * n + 1] | 0;
        rgba[4 * i + 2] = palette[3 * n + 2] | 0;
        rgba[4 * i + 3] = n < alphas.length ? alphas[n] : 255;
      }
      return {width: w, height: h, rgba: rgba, indices: indices, palette: palette};
    });
  },

  // Any other PNG through the browser's own decoder.
  readPixels: function(file) {
    return createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'})
        .then(function(bitmap) {
          var canvas = document.createElement('canvas');
          canvas.width = bitmap.width;
          canvas.height = bitmap.height;
          var context = canvas.getContext('2d');
          context.drawImage(bitmap, 0, 0);
          var data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
          return {width: bitmap.width, height: bitmap.height, rgba: new Uint8Array(data.buffer),
                  indices: null, palette: null};
        });
  },

  // The image at one pixel a cell: the largest of its scales at which every cell is one square
  // of a single colour, or null.
  shrink: function(image, scales) {
    for (var s = 0; s < scales.length; ++s) {
      var k = scales[s];
      if (k === 1) return image;
      var w = image.width / k, h = image.height / k;
      var rgba = new Uint8Array(w * h * 4), indices = image.indices ? new Uint8Array(w * h) : null;
      var uniform = true;
      for (var y = 0; uniform && y < image.height; ++y) {
        for (var x = 0; x < image.width; ++x) {
          var from = ((y - y % k) * image.width + (x - x % k)), at = y * image.width + x;
          for (var c = 0; c < 4; ++c) {
            if (image.rgba[4 * at + c] !== image.rgba[4 * from + c]) uniform = false;
          }
          if (indices && image.indices[at] !== image.indices[from]) uniform = false;
          if (!uniform) break;
          if (x % k === 0 && y % k === 0) {
            var cell = (y / k) * w + x / k;
            rgba.set(image.rgba.subarray(4 * at, 4 * at + 4), 4 * cell);
            if (indices) indices[cell] = image.indices[at];
          }
        }
      }
      if (uniform) {
        return {width: w, height: h, rgba: rgba, indices: indices, palette: image.palette};
      }
    }
    return null;
  },

  // A picture file at most this large is read at all.
  largestFile: 4 * 1024 * 1024,

  // Uploads one file onto drive C: a PNG becomes a picture file by the import rules of
  // quildot-pic (the nearest colours when asked); anything else is stored as it is. An existing
  // picture of the same name is replaced only when the person agrees.
  upload: function(file) {
    var isPng = /\.png$/i.test(file.name) || file.type === 'image/png';
    var name = QuildotPage.driveName(file.name, isPng);
    var fail = function(message) { QuildotPage.status(file.name + ': ' + message, true); };
    if (QuildotPage.exists(name) &&
        !window.confirm(name + ' is on drive C already. Replace it with ' + file.name + '?')) {
      QuildotPage.status(file.name + ' was not uploaded: ' + name + ' stays as it was', false);
      return Promise.resolve();
    }
    if (!isPng) {
      if (file.size > QuildotPage.largestFile) {
        fail('a picture file is at most 4 MiB; this is ' + file.size + ' bytes');
        return Promise.resolve();
      }
      return file.arrayBuffer().then(function(buffer) {
        return QuildotPage.request('store', name, file.name + ' is now ' + name + ' on drive C',
                               new Uint8Array(buffer));
      });
    }
    var nearest = document.getElementById('nearest').checked;
    return QuildotPage.pngHeader(file).then(function(header) {
      var scales = QuildotPage.scales(header.width, header.height);
      if (!scales.length) {
        fail('the image is ' + header.width + ' x ' + header.height + ' pixels; a picture has 1 to ' +
             '30 cells each way, at most 64 pixels square each');
        return;
      }
      var read = header.colour === 3 && header.depth === 8 && header.interlace === 0 ?
          file.arrayBuffer().then(function(b) {
            return QuildotPage.readIndexed(new Uint8Array(b), header);
          }) : QuildotPage.readPixels(file);
      return read.then(function(image) {
        var cells = QuildotPage.shrink(image, scales);
        if (!cells) {
          fail('the image is ' + image.width + ' x ' + image.height + ' pixels, more than 30 x 30, ' +
               'and not a whole-number enlargement of a picture');
          return;
        }
        var handed = Module.quildot.folders['/tmp'];
        handed.set('upload.rgba', cells.rgba);
        if (cells.indices) {
          handed.set('upload.indices', cells.indices);
          handed.set('upload.palette', cells.palette);
        }
        return Module.quildot.request('import', name + '\n' + cells.width + '\n' + cells.height +
                                                    '\n' + (nearest ? 'nearest' : 'exact'))
            .then(function(answer) {
              if (answer.message) fail(answer.message);
              else QuildotPage.status(file.name + ' is now ' + name + ' on drive C', false);
            });
      });
    }).catch(function() { fail('not a PNG the browser can read'); });
  },

  uploadAll: function(files) {
    return Array.prototype.reduce.call(files, function(done, file) {
      return done.then(function() { return QuildotPage.upload(file); });
    }, Promise.resolve());
  },

  // An on-screen key goes the way of a key on the keyboard: down on press, up on release.
  screenKey: function(button, down) { Module.quildot.typeKey(button.dataset.key, down); },
};

window.addEventListener('resize', function() { QuildotPage.fitScreen(); });
document.addEventListener('fullscreenchange', function() { QuildotPage.fitScreen(); });
document.getElementById('fullscreen').onclick = function() {
  Module.quildot.toggleFullScreen();
};
document.getElementById('upload').addEventListener('change', function(e) {
  QuildotPage.uploadAll(e.target.files).finally(function() { e.target.value = ''; });
});

// The pointer on the canvas (mouse, pen or finger) in screen pixels: one button at a time, moves
// only while it is held and only to another pixel inside the screen, and every press released
// (where the pointer last was inside when it is let go outside), with Shift as it was at the press.
// The middle button fills. A finger or a pen has no second button: held still for half a second
// it picks (a secondary press and release where it rests, and nothing painted by that touch), so
// its primary press waits until it moves more than a few screen pixels, lifts or the half second
// is over. The mouse paints at once.
var screenPointer = {id: null};
var canvas = document.getElementById('screen');
var pixelOf = function(e) {
  var box = canvas.getBoundingClientRect();
  var x = Math.floor((e.clientX - box.left) * 320 / box.width);
  var y = Math.floor((e.clientY - box.top) * 200 / box.height);
  return x >= 0 && x < 320 && y >= 0 && y < 200 ? {x: x, y: y} : null;
};
// The press ends where the pointer last was inside the screen.
var releaseScreen = function() {
  Module.quildot.pointer(3, screenPointer.button, screenPointer.x, screenPointer.y,
                         screenPointer.shift);
};
// A touch held back becomes the primary press it was.
var pressHeld = function() {
  clearTimeout(screenPointer.timer);
  screenPointer.held = false;
  Module.quildot.pointer(1, 1, screenPointer.x, screenPointer.y, screenPointer.shift);
};
canvas.addEventListener('pointerdown', function(e) {
  canvas.focus();
  var button = [1, 3, 2][e.button], at = pixelOf(e);
  if (quildotExact || screenPointer.id !== null || !button || !at) return;
  e.preventDefault();
  screenPointer = {id: e.pointerId, button: button, x: at.x, y: at.y, shift: e.shiftKey,
                   held: button === 1 && e.pointerType !== 'mouse'};
  if (screenPointer.held) {
    screenPointer.timer = setTimeout(function() {
      Module.quildot.pointer(1, 2, at.x, at.y);
      Module.quildot.pointer(3, 2, at.x, at.y);
      // The rest of this touch, moves and lift, does nothing.
      screenPointer.held = false;
      screenPointer.button = 0;
    }, 500);
  } else {
    Module.quildot.pointer(1, button, at.x, at.y, e.shiftKey);
  }
  try { canvas.setPointerCapture(e.pointerId); } catch (error) {}
});
canvas.addEventListener('pointermove', function(e) {
  if (e.pointerId !== screenPointer.id || !screenPointer.button) return;
  var at = pixelOf(e);
  if (screenPointer.held) {
    if (at && Math.abs(at.x - screenPointer.x) <= 4 && Math.abs(at.y - screenPointer.y) <= 4) return;
    pressHeld();
  }
  if (!at || (at.x === screenPointer.x && at.y === screenPointer.y)) return;
  screenPointer.x = at.x;
  screenPointer.y = at.y;
  Module.quildot.pointer(2, screenPointer.button, at.x, at.y, screenPointer.shift);
});
var releasePointer = function(e) {
  if (e.pointerId !== screenPointer.id) return;
  clearTimeout(screenPointer.timer);
  // A tap lifted before the half second paints its cell; a touch that the browser took back
  // before it was pressed does nothing.
  if (screenPointer.held) {
    if (e.type === 'pointerup') pressHeld();
    else screenPointer.button = 0;
  }
  if (screenPointer.button) {
    releaseScreen();
  }
  screenPointer = {id: null};
};
canvas.addEventListener('pointerup', releasePointer);
canvas.addEventListener('pointercancel', releasePointer);
canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
// Two fingers on the picture pinch it larger or smaller and move it; the touch that painted
// before the second finger came ends there (what it painted stays), and nothing paints until
// every finger has lifted. Taken before the canvas sees the events.
var screenBox = document.getElementById('screen-box');
var touches = new Map(), gesture = null;
var fingers = function() {
  var p = Array.from(touches.values()), r = screenBox.getBoundingClientRect();
  return {d: Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y) || 1,
          x: (p[0].x + p[1].x) / 2 - r.left, y: (p[0].y + p[1].y) / 2 - r.top};
};
screenBox.addEventListener('pointerdown', function(e) {
  if (e.pointerType !== 'touch') return;
  touches.set(e.pointerId, {x: e.clientX, y: e.clientY});
  if (touches.size === 2 && !gesture) {
    if (screenPointer.id !== null) {
      clearTimeout(screenPointer.timer);
      if (!screenPointer.held && screenPointer.button) {
        releaseScreen();
      }
      screenPointer = {id: null};
    }
    var v = QuildotPage.view, f = fingers();
    gesture = {d: f.d, x: f.x, y: f.y, zoom: v.zoom, vx: v.x, vy: v.y};
  }
  if (gesture) e.stopPropagation();
}, true);
screenBox.addEventListener('pointermove', function(e) {
  if (!touches.has(e.pointerId)) return;
  touches.set(e.pointerId, {x: e.clientX, y: e.clientY});
  if (!gesture) return;
  e.stopPropagation();
  if (touches.size < 2) return;
  // The point of the screen that was under the fingers stays under them.
  var v = QuildotPage.view, f = fingers();
  v.zoom = Math.min(16, Math.max(1, gesture.zoom * f.d / gesture.d));
  var k = v.zoom / gesture.zoom;
  v.x = f.x - (gesture.x - gesture.vx) * k;
  v.y = f.y - (gesture.y - gesture.vy) * k;
  v.picture = false;
  QuildotPage.place();
}, true);
var liftFinger = function(e) {
  touches.delete(e.pointerId);
  if (!gesture) return;
  e.stopPropagation();
  if (!touches.size) gesture = null;
};
screenBox.addEventListener('pointerup', liftFinger, true);
screenBox.addEventListener('pointercancel', liftFinger, true);

// The tool bar: undo and redo through the key path (Ctrl+Z, Ctrl+Y), the tools and switches as
// the editor's panel choices, and the whole screen or the picture large. The keys stay where
// they were.
var toolbar = document.getElementById('toolbar');
var field = document.getElementById('answer');
toolbar.addEventListener('mousedown', function(e) { e.preventDefault(); });
toolbar.addEventListener('click', function(e) {
  var button = e.target.closest('button'), q = Module.quildot;
  if (!button) return;
  var action = button.dataset.action;
  if (action === 'undo' || action === 'redo') {
    var code = action === 'undo' ? 'KeyZ' : 'KeyY';
    q.typeKey(code, true, 2);
    q.typeKey(code, false, 2);
  } else if (action === 'whole') {
    if (QuildotPage.view.zoom > 1) {
      QuildotPage.whole();
    } else {
      QuildotPage.view.picture = true;
      QuildotPage.fitScreen();
    }
  } else if (button.dataset.tool) {
    q.choose(1, ['pencil', 'line', 'rectangle', 'fill', 'pick'].indexOf(button.dataset.tool) + 1);
  } else if (button.dataset.switch) {
    q.choose(button.dataset.switch === 'filled' ? 3 : 2,
             button.getAttribute('aria-pressed') === 'true' ? 0 : 1);
  }
  if (document.activeElement !== field) canvas.focus();
});
if (quildotExact) document.body.classList.add('exact');
// An editor started again starts with the pencil: the tools chosen before come back to it.
document.getElementById('restart').addEventListener('click', function() {
  QuildotPage.restored = false;
});

// The field for typed answers: what is typed into it goes to the editor at once, as the keys
// that type it, so that it never holds anything the editor has not seen. A change that is not
// typing at the end (a word the phone's keyboard corrected) is typed as Backspaces back to where
// the two differ and the characters from there. Enter answers; keys that type no character go
// to the editor as on the canvas, and the field starts afresh after them.
var answer = function() {
  Module.quildot.typeText('\r');
  field.value = QuildotPage.typed = '';
};
field.addEventListener('input', function() {
  var before = QuildotPage.typed, now = field.value, same = 0;
  while (same < before.length && same < now.length && before[same] === now[same]) ++same;
  QuildotPage.typed = now;
  Module.quildot.typeText('\b'.repeat(before.length - same) + now.slice(same));
});
var fieldKey = function(e) {
  if (e.isComposing || (e.key.length === 1 && !e.ctrlKey && !e.altKey)) return;
  if (e.key === 'Enter') {
    e.preventDefault();
    if (e.type === 'keydown') answer();
  } else if (e.key !== 'Backspace' || !field.value) {
    Module.quildot.key(e, e.type === 'keydown');
    field.value = QuildotPage.typed = '';
  }
};
field.addEventListener('keydown', fieldKey);
field.addEventListener('keyup', fieldKey);
document.getElementById('answer-box').addEventListener('submit', function(e) {
  e.preventDefault();
  answer();
});

var exact = document.getElementById('exact');
exact.checked = quildotExact;
exact.onchange = function() {
  try { localStorage.setItem('quildot-exact', exact.checked ? '1' : '0'); } catch (e) {}
  location.reload();
};

// A click on a colour of the chart picks it, as C, the number and Enter would, while the editor
// waits for a command, and answers the colour question with it while that waits; the keys stay
// where they were.
var chart = document.getElementById('chart');
chart.addEventListener('mousedown', function(e) { e.preventDefault(); });
chart.addEventListener('click', function(e) {
  var swatch = e.target.closest('[data-colour]');
  if (!swatch) return;
  if (!Module.quildot.pickColour(Number(swatch.dataset.colour))) {
    QuildotPage.status('A colour is picked from the chart while the editor waits for a command ' +
                       'or the colour question', false);
  }
  if (document.activeElement !== field) canvas.focus();
});

// Picture files and PNGs dropped anywhere on the page go onto drive C.
document.addEventListener('dragover', function(e) { e.preventDefault(); });
document.addEventListener('drop', function(e) {
  e.preventDefault();
  if (e.dataTransfer && e.dataTransfer.files.length) QuildotPage.uploadAll(e.dataTransfer.files);
});

// The keys on the screen: shown where there is no keyboard (a touch screen), or on request. A
// press keeps the keys with the canvas.
var touchKeys = document.getElementById('touch-keys');
touchKeys.addEventListener('pointerdown', function(e) {
  var button = e.target.closest('button[data-key]');
  if (!button) return;
  e.preventDefault();
  QuildotPage.screenKey(button, true);
  var up = function() {
    button.removeEventListener('pointerup', up);
    button.removeEventListener('pointercancel', up);
    button.removeEventListener('pointerleave', up);
    QuildotPage.screenKey(button, false);
  };
  button.addEventListener('pointerup', up);
  button.addEventListener('pointercancel', up);
  button.addEventListener('pointerleave', up);
});
touchKeys.addEventListener('click', function(e) {
  // A click without a pointer (the keyboard's Enter or a screen reader) types the key too.
  var button = e.target.closest('button[data-key]');
  if (button && e.detail === 0) {
    QuildotPage.screenKey(button, true);
    QuildotPage.screenKey(button, false);
  }
});
document.getElementById('show-keys').onclick = function() {
  var shown = getComputedStyle(touchKeys).display !== 'none';
  document.body.classList.add('keys-chosen');
  document.body.classList.toggle('keys-shown', !shown);
  QuildotPage.fitScreen();
};

// Nothing is lost when the page goes: a picture with unsaved changes is kept (straight into the
// browser's storage) whenever the page is hidden or left, and a reload or close asks first.
// The copy kept as the page goes is offered back when it comes again.
var leave = function(bytes) {
  var q = Module.quildot;
  if (!bytes) return false;
  q.keep(bytes);
  try { localStorage.setItem('quildot-left', q.keptCopies().pop()); } catch (e) {}
  return true;
};
document.addEventListener('visibilitychange', function() {
  if (document.visibilityState === 'hidden') leave(Module.quildot.unsavedPicture());
});
window.addEventListener('pagehide', function() { leave(Module.quildot.unsavedPicture()); });
window.addEventListener('beforeunload', function(e) {
  if (!leave(Module.quildot.unsavedPicture())) return;
  e.preventDefault();
  e.returnValue = '';
});

// Offline: the service worker keeps the five files of this build.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(function() {});
}
QuildotPage.fitScreen();
