// The page around the editor's canvas: its size, the full-screen button, the colour chart and
// the files of drive C with their downloads and uploads. The editor itself is quildot.js.
'use strict';

var Module = {
  canvas: document.getElementById('screen'),
  onPalette: function(rgba) { QuildotPage.drawChart(rgba); },
  onFilesChanged: function() { QuildotPage.listFiles(); },
};

var QuildotPage = {
  // The largest whole number of times the 320 x 240 box that fits, in the screen's own pixels
  // (so that it stays crisp where a page pixel is more than one of them), centred on black.
  fitScreen: function() {
    var box = document.getElementById('screen-box');
    var canvas = document.getElementById('screen');
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.max(1, Math.floor(Math.min(box.clientWidth * ratio / 320,
                                                box.clientHeight * ratio / 240)));
    canvas.style.width = 320 * scale / ratio + 'px';
    canvas.style.height = 240 * scale / ratio + 'px';
  },

  drawChart: function(rgba) {
    var chart = document.getElementById('chart');
    chart.textContent = '';
    for (var i = 0; i < 256; ++i) {
      var cell = document.createElement('div');
      cell.textContent = String(i);
      cell.style.background =
          'rgb(' + rgba[4 * i] + ',' + rgba[4 * i + 1] + ',' + rgba[4 * i + 2] + ')';
      cell.title = 'colour ' + i;
      chart.appendChild(cell);
    }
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
    URL.revokeObjectURL(link.href);
  },

  listFiles: function() {
    var list = document.getElementById('file-list');
    var drive = Module.quildot.drive;
    list.textContent = '';
    if (!Module.quildot.mounted) return;
    var names = FS.readdir(drive).filter(function(name) {
      return FS.isFile(FS.stat(drive + '/' + name).mode);
    }).sort();
    if (!names.length) {
      var empty = list.insertRow();
      empty.insertCell().textContent = 'No pictures saved yet.';
    }
    names.forEach(function(name) {
      var row = list.insertRow();
      row.insertCell().textContent = name;
      row.insertCell().textContent = FS.stat(drive + '/' + name).size + ' bytes';
      var actions = row.insertCell();
      [['picture file', function() { QuildotPage.downloadFile(name); }],
       ['PNG \u00d71', function() { QuildotPage.downloadPng(name, 1); }],
       ['PNG \u00d78', function() { QuildotPage.downloadPng(name, 8); }]].forEach(function(a) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = a[0];
        button.dataset.file = name;
        button.onclick = a[1];
        actions.appendChild(button);
      });
    });
  },

  downloadFile: function(name) {
    var bytes = FS.readFile(Module.quildot.drive + '/' + name);
    QuildotPage.save(new Blob([bytes], {type: 'application/octet-stream'}), name);
  },

  // The program reads the picture with its codec and hands back its pixels; the browser's own
  // encoder makes the PNG.
  downloadPng: function(name, scale) {
    return Module.quildot.request('pixels', name).then(function(answer) {
      if (answer.message) { QuildotPage.status(answer.message, true); return; }
      var canvas = document.createElement('canvas');
      canvas.width = answer.width * scale;
      canvas.height = answer.height * scale;
      var context = canvas.getContext('2d');
      var image = context.createImageData(answer.width, answer.height);
      image.data.set(answer.pixels);
      if (scale === 1) {
        context.putImageData(image, 0, 0);
      } else {
        var source = document.createElement('canvas');
        source.width = answer.width;
        source.height = answer.height;
        source.getContext('2d').putImageData(image, 0, 0);
        context.imageSmoothingEnabled = false;
        context.drawImage(source, 0, 0, canvas.width, canvas.height);
      }
      return new Promise(function(resolve) {
        canvas.toBlob(function(blob) {
          QuildotPage.save(blob, name + (scale === 1 ? '' : '-x' + scale) + '.png');
          QuildotPage.status(name + ' downloaded as a PNG', false);
          resolve();
        }, 'image/png');
      });
    });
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

  upload: function(file) {
    var isPng = /\.png$/i.test(file.name) || file.type === 'image/png';
    var name = QuildotPage.driveName(file.name, isPng);
    if (!isPng) {
      return file.arrayBuffer().then(function(buffer) {
        FS.writeFile(Module.quildot.drive + '/' + name, new Uint8Array(buffer));
        Module.quildot.sync();
        QuildotPage.status(file.name + ' is now ' + name + ' on drive C', false);
      });
    }
    // The browser's own decoder gives the pixels; the program maps them to colour numbers by
    // the import rules of quildot-pic.
    return createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'})
        .then(function(bitmap) {
          var canvas = document.createElement('canvas');
          canvas.width = bitmap.width;
          canvas.height = bitmap.height;
          var context = canvas.getContext('2d');
          context.drawImage(bitmap, 0, 0);
          var pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
          FS.writeFile('/tmp/upload.rgba', new Uint8Array(pixels.buffer));
          return Module.quildot.request('import',
                                        name + '\n' + bitmap.width + '\n' + bitmap.height);
        })
        .then(function(answer) {
          if (answer.message) {
            QuildotPage.status(file.name + ': ' + answer.message, true);
          } else {
            QuildotPage.status(file.name + ' is now ' + name + ' on drive C', false);
          }
        }, function() { QuildotPage.status(file.name + ': not a PNG the browser can read', true); });
  },
};

window.addEventListener('resize', QuildotPage.fitScreen);
document.addEventListener('fullscreenchange', QuildotPage.fitScreen);
document.getElementById('fullscreen').onclick = function() {
  Module.quildot.toggleFullScreen();
};
document.getElementById('screen').addEventListener('mousedown', function(e) {
  e.currentTarget.focus();
});
document.getElementById('upload').addEventListener('change', function(e) {
  var file = e.target.files[0];
  if (file) QuildotPage.upload(file).finally(function() { e.target.value = ''; });
});
QuildotPage.fitScreen();
