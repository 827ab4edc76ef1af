// The browser display's side in the page: canvas, keys, tone, drive C. Linked into quildot.js
// with --js-library; the program calls the quildot_page_* functions (src/platform/web/WebPage.h)
// and awaits the promises of QuildotWeb in its two waits. Nothing here runs a timer or asks for
// an animation frame: the page is idle while the editor waits for a key.

var QuildotWebLibrary = {
  $QuildotWeb__postset: 'QuildotWeb.start();',
  $QuildotWeb: {
    events: [],        // keys and page requests, oldest first
    wake: null,        // resolves the program's wait
    restart: null,     // resolves the wait for the restart button
    requests: {},      // open page requests by number
    nextRequest: 1,
    canvas: null,
    context: null,
    image: null,
    palette: null,     // 256 x RGBA
    hadKey: false,     // sound only after the page has had a key
    altLeft: false,
    altRight: false,
    audio: null,
    tone: null,
    syncing: 0,        // writes to IndexedDB under way
    mounted: false,
    drive: '/pictures',
    // The copies of pictures thrown away unsaved, where the program keeps them on any machine
    // ($HOME/.local/state/quildot/kept), the newest 100.
    kept: '/home/web_user/.local/state/quildot/kept',
    // The page's folders, each a Map of name to bytes: drive C and the kept copies, kept in
    // IndexedDB, and /tmp for what the page hands the program.
    folders: {},
    stores: {},        // the open IndexedDB database of each kept folder
    lastKept: null,    // the bytes of the newest kept copy
    stats: {firstFrame: -1, presents: 0, lastPresent: 0, keys: 0, lastKey: 0, beeps: 0,
            syncs: 0},

    start: function() {
      var q = QuildotWeb;
      q.canvas = Module['canvas'] || document.getElementById('screen');
      q.context = q.canvas.getContext('2d', {alpha: false});
      q.image = q.context.createImageData(320, 200);
      q.canvas.addEventListener('keydown', function(e) { q.key(e, true); });
      q.canvas.addEventListener('keyup', function(e) { q.key(e, false); });
      q.canvas.addEventListener('blur', function() { q.altLeft = q.altRight = false; });
      Module['quildot'] = q;
    },

    // Every key on the canvas goes to the program, and none to the browser: Backspace, F5 and
    // (where the browser lets go of it) Ctrl+W would otherwise leave the page.
    key: function(e, down) {
      var q = QuildotWeb;
      if (e.preventDefault) {
        e.preventDefault();
        e.stopPropagation();
      }
      if (e.code === 'AltLeft') q.altLeft = down;
      if (e.code === 'AltRight') q.altRight = down;
      if (down) {
        // The key that asks a question tells the page what kind of answer it wants.
        if (q.waiting() === 1 && e.key && e.key.length === 1) q.lastCommand = e.key.toLowerCase();
        q.hadKey = true;
        q.stats.keys++;
        q.stats.lastKey = e.timeStamp;
        if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
          if (!e.repeat) q.toggleFullScreen();
          return;
        }
      }
      var bits = 0;
      if (e.shiftKey) bits |= 1;
      if (e.ctrlKey) bits |= 2;
      var altGraph = e.getModifierState && e.getModifierState('AltGraph');
      var left = q.altLeft || (e.altKey && !q.altRight);
      if (left) bits |= 4;
      if (q.altRight || altGraph) bits |= 8;
      if (e.getModifierState && e.getModifierState('CapsLock')) bits |= 16;
      if (e.getModifierState && e.getModifierState('NumLock')) bits |= 32;
      if (altGraph) bits |= 64;
      if (down) bits |= 0x100;
      if (e.repeat) bits |= 0x200;
      q.push({kind: 1, first: e.code || '', second: e.key || '', bits: bits});
    },

    // A pointer event for the editor, in pixels of the 320 x 200 screen (x 0...319 from the left,
    // y 0...199 from the top): action 1 press, 2 move with the button held, 3 release; button 1
    // primary (paints), 2 secondary (picks the cell's colour), 3 middle (fills); `shift` whether
    // Shift was held at the press (the press's value again for its moves and release). The page
    // maps the canvas's own positions to screen pixels and keeps to the rules of
    // src/platform/PointerEvent.h; the program ignores the events unless it was started to draw
    // with the pointer.
    pointer: function(action, button, x, y, shift) {
      QuildotWeb.push({kind: 3, first: '', second: '',
                       bits: (action & 7) | (shift ? 8 : 0) | (button & 15) << 4 |
                             (x & 4095) << 8 | (y & 4095) << 20});
    },

    push: function(event) {
      var q = QuildotWeb;
      q.events.push(event);
      if (q.wake && q.mounted) {
        var wake = q.wake;
        q.wake = null;
        wake();
      }
    },

    // Nothing reaches the program before drive C is read: its file operations never wait.
    nextEvent: function() {
      var q = QuildotWeb;
      if (q.events.length && q.mounted) return Promise.resolve();
      return new Promise(function(resolve) { q.wake = resolve; });
    },

    // The picture file of the editor's picture while it has unsaved changes, else null. Asked of
    // the program while it sleeps in its key wait (it only reads).
    unsavedPicture: function() {
      if (!QuildotWeb.mounted || document.body.classList.contains('ended')) return null;
      var at = _quildot_web_unsaved_picture();
      return at ? HEAPU8.slice(at, at + _quildot_web_unsaved_size()) : null;
    },

    // Keeps `bytes` as the newest copy, unless the newest copy holds the same bytes already;
    // `cause` is a KeepCause of the program. Named as on any machine: numbered one after the
    // highest, then the UTC time, then what threw the picture away, so that the order they were
    // made in is kept whatever the clock does; the oldest by number go.
    keep: function(bytes, cause) {
      var q = QuildotWeb;
      var last = q.lastKept;
      if (last && last.length === bytes.length && last.every(function(b, i) { return b === bytes[i]; })) {
        return;
      }
      q.lastKept = bytes;
      var copies = q.keptCopies();
      var next = copies.length ? q.keptNumber(copies[copies.length - 1]) + 1 : 1;
      var word = q.causes[cause || 0][0];
      q.writeFile(q.kept + '/' + String(next).padStart(8, '0') + '_' +
                  new Date().toISOString().replace(/:/g, '-') + (word ? '_' + word : '') + '.pic',
                  bytes);
      for (var i = 0; i + 99 < copies.length; ++i) q.removeFile(q.kept + '/' + copies[i]);
    },
    // The words of the KeepCauses in the copies' names, and what each says.
    causes: [['', ''], ['new', 'N, a new picture'], ['grid', 'G, a new grid size'],
             ['load', 'L, another picture loaded'], ['end', 'the end'],
             ['break', 'the break key'], ['error', 'a fatal error']],

    // The kept copies, oldest first. Copies named by the local time alone
    // (2026-12-24_13-35-36.123.pic) are older still.
    keptNumber: function(name) {
      var m = /^(\d{8,})_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z(_[a-z]+)?\.pic$/.exec(name);
      return m ? Number(m[1]) : 0;
    },
    keptCopies: function() {
      var q = QuildotWeb;
      var local = /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.\d{3}(-\d+)?\.pic$/;
      return q.names(q.kept).filter(function(n) {
        return q.keptNumber(n) > 0 || local.test(n);
      }).sort(function(a, b) {
        return q.keptNumber(a) - q.keptNumber(b) || (a < b ? -1 : a > b ? 1 : 0);
      });
    },

    // The files: the folder of a path and the name in it.
    place: function(path) {
      var at = path.lastIndexOf('/');
      return [QuildotWeb.folders[path.slice(0, at)], path.slice(at + 1)];
    },
    names: function(folder) {
      return Array.from(QuildotWeb.folders[folder].keys()).sort();
    },
    readFile: function(path) {
      var p = QuildotWeb.place(path);
      return p[0] && p[0].get(p[1]);
    },
    writeFile: function(path, bytes) {
      var p = QuildotWeb.place(path);
      p[0].set(p[1], bytes);
      QuildotWeb.store(path, bytes);
    },
    removeFile: function(path) {
      var p = QuildotWeb.place(path);
      if (p[0]) p[0].delete(p[1]);
      QuildotWeb.store(path, null);
    },
    // A file of a kept folder goes to IndexedDB at once, in the record the earlier builds of the
    // page kept it in (database and key the folder's path, the store FILE_DATA), so that their
    // pictures are still there.
    store: function(path, bytes) {
      var q = QuildotWeb;
      var db = q.stores[path.slice(0, path.lastIndexOf('/'))];
      if (!db) return;
      q.syncing++;
      var transaction = db.transaction(['FILE_DATA'], 'readwrite');
      var files = transaction.objectStore('FILE_DATA');
      if (bytes) files.put({timestamp: new Date(), mode: 33206, contents: bytes}, path);
      else files.delete(path);
      transaction.oncomplete = transaction.onerror = transaction.onabort = function() {
        q.syncing--;
        q.stats.syncs++;
      };
      if (transaction.commit) transaction.commit();
      if (Module['onFilesChanged']) Module['onFilesChanged']();
    },

    // What the editor waits for (EditorStatus::Waiting: 0 busy, 1 a command, 2 the colour
    // question, 3 another question). The editor says so itself when it draws with the pointer;
    // without it only whether a command is awaited is known.
    waiting: function() {
      var q = QuildotWeb;
      if (!q.mounted || document.body.classList.contains('ended') || q.events.length) return 0;
      return q.status ? q.status.waiting : _quildot_web_waiting_for_command();
    },
    status: null,
    // The picture's width × 256 + its height, for the page's view of it.
    pictureSize: function() { return QuildotWeb.mounted ? _quildot_web_picture_size() : 0; },
    lastCommand: '',

    // Types the colour's number for the person, as the keyboard would: C, the number and Enter
    // while the editor waits for a command; at the colour question what was typed is erased
    // (Esc) and the number and Enter answer it. Says whether it did.
    pickColour: function(number) {
      var q = QuildotWeb;
      var waiting = q.waiting();
      if (waiting !== 1 && waiting !== 2) return false;
      q.typeText((waiting === 1 ? 'c' : '\x1b') + number + '\r');
      return true;
    },

    // Each character of `text` as the key that types it, down and up: Esc for \x1b, Enter for
    // \r, Backspace for \b.
    typeText: function(text) {
      for (var i = 0; i < text.length; ++i) {
        var c = text[i];
        var code = {'\x1b': 'Escape', '\r': 'Enter', '\b': 'Backspace', ' ': 'Space'}[c] ||
            (/[a-z]/i.test(c) ? 'Key' + c.toUpperCase() : /\d/.test(c) ? 'Digit' + c : '');
        QuildotWeb.typeKey(code, true, c === c.toLowerCase() ? 0 : 1, c >= ' ' ? c : '');
        QuildotWeb.typeKey(code, false);
      }
    },

    // The key of KeyboardEvent.code `code` going down or up, with the modifiers (1 Shift, 2
    // Ctrl) and the text it types: by default that of an unshifted press of it (the key on the
    // screen, the chart's colour).
    typeKey: function(code, down, modifiers, text) {
      var key = text !== undefined ? text || code : code === 'Space' ? ' ' :
          code.replace(/^Key([A-Z])$/, function(m, l) { return l.toLowerCase(); })
              .replace(/^Digit/, '');
      QuildotWeb.key({code: code, key: key, timeStamp: performance.now(), shiftKey: modifiers & 1,
                      ctrlKey: modifiers & 2}, down);
    },

    // A choice of the tool bar for the editor (a PanelChoice: kind 1 the Tool, 2 pixel-perfect,
    // 3 the filled rectangle; the value the Tool or 0 and 1).
    choose: function(kind, value) {
      QuildotWeb.push({kind: 4, first: '', second: '', bits: kind | value << 8});
    },

    // A request of the page, answered by the program while it waits for a key.
    request: function(kind, argument) {
      var q = QuildotWeb;
      var id = q.nextRequest++;
      return new Promise(function(resolve) {
        q.requests[id] = resolve;
        q.push({kind: 2, first: kind, second: argument, bits: id});
      });
    },

    toggleFullScreen: function() {
      var box = document.getElementById('screen-box') || QuildotWeb.canvas;
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (box.requestFullscreen) {
        box.requestFullscreen().catch(function() {});
      }
      QuildotWeb.canvas.focus();
    },

    // Reads drive C and the kept copies from IndexedDB while the editor starts; the events that
    // came meanwhile go to the program once they are read. Without IndexedDB the files live as
    // long as the page.
    mountDrive: function() {
      var q = QuildotWeb;
      q.stats.mainStarted = performance.now();
      q.folders['/tmp'] = new Map();
      var folders = [q.drive, q.kept];
      var waiting = folders.length;
      var done = function() {
        if (--waiting) return;
        q.stats.driveMounted = performance.now();
        q.mounted = true;
        if (Module['onFilesChanged']) Module['onFilesChanged']();
        if (q.events.length) q.push(q.events.pop());
      };
      folders.forEach(function(folder) {
        var files = q.folders[folder] = new Map();
        var opening;
        try { opening = indexedDB.open(folder, 21); } catch (e) { return done(); }
        opening.onupgradeneeded = function() {
          opening.result.createObjectStore('FILE_DATA')
              .createIndex('timestamp', 'timestamp', {unique: false});
        };
        opening.onerror = done;
        opening.onsuccess = function() {
          var db = q.stores[folder] = opening.result;
          var reading = db.transaction(['FILE_DATA']).objectStore('FILE_DATA').openCursor();
          reading.onerror = done;
          reading.onsuccess = function() {
            var cursor = reading.result;
            if (!cursor) return done();
            var path = String(cursor.key), entry = cursor.value;
            // Regular files of the folder itself; the folders the earlier builds noted too are
            // left alone.
            if (path.lastIndexOf('/') === folder.length && path.startsWith(folder) &&
                (entry.mode & 61440) === 32768) {
              files.set(path.slice(folder.length + 1), new Uint8Array(entry.contents));
            }
            cursor.continue();
          };
        };
      });
    },

    // The beep of the window: 800 Hz square wave, 0.2 s at a quarter of full scale with 5 ms
    // ramps. The audio context sleeps again when the tone has ended, so it costs nothing idle.
    beep: function() {
      var q = QuildotWeb;
      if (!q.hadKey) return;
      var AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      try {
        if (!q.audio) q.audio = new AudioContext();
        var audio = q.audio;
        if (audio.state === 'suspended') audio.resume();
        if (q.tone) {
          q.tone.onended = null;
          try { q.tone.stop(); } catch (e) {}
        }
        var t = audio.currentTime;
        var gain = audio.createGain();
        gain.gain.setValueAtTime(0, t);
        gain.gain.linearRampToValueAtTime(0.25, t + 0.005);
        gain.gain.setValueAtTime(0.25, t + 0.195);
        gain.gain.linearRampToValueAtTime(0, t + 0.2);
        var tone = audio.createOscillator();
        tone.type = 'square';
        tone.frequency.value = 800;
        tone.connect(gain);
        gain.connect(audio.destination);
        tone.onended = function() {
          if (q.tone === tone) { q.tone = null; audio.suspend(); }
        };
        tone.start(t);
        tone.stop(t + 0.2);
        q.tone = tone;
        q.stats.beeps++;
      } catch (e) {}
    },

    restartPressed: function() {
      return new Promise(function(resolve) { QuildotWeb.restart = resolve; });
    },
  },

  quildot_page_mount_drive__deps: ['$QuildotWeb'],
  quildot_page_mount_drive: function() { QuildotWeb.mountDrive(); },

  quildot_page_open__deps: ['$QuildotWeb'],
  quildot_page_open: function() {
    var q = QuildotWeb;
    q.events.length = 0;
    document.body.classList.remove('ended');
    q.canvas.focus();
  },

  quildot_page_set_palette__deps: ['$QuildotWeb'],
  quildot_page_set_palette: function(rgba) {
    var q = QuildotWeb;
    q.palette = HEAPU8.slice(rgba, rgba + 1024);
    if (Module['onPalette']) Module['onPalette'](q.palette);
  },

  quildot_page_present__deps: ['$QuildotWeb'],
  quildot_page_present: function(rgba) {
    var q = QuildotWeb;
    q.image.data.set(HEAPU8.subarray(rgba, rgba + 256000));
    q.context.putImageData(q.image, 0, 0);
    var now = performance.now();
    if (q.stats.firstFrame < 0) q.stats.firstFrame = now;
    q.stats.presents++;
    q.stats.lastPresent = now;
    if (Module['onPresent']) Module['onPresent']();
  },

  quildot_page_next_event__deps: ['$QuildotWeb'],
  quildot_page_next_event: function(first, firstSize, second, secondSize, bits) {
    var event = QuildotWeb.mounted && QuildotWeb.events.shift();
    if (!event) return 0;
    stringToUTF8(event.first, first, firstSize);
    stringToUTF8(event.second, second, secondSize);
    HEAPU32[bits >> 2] = event.bits;
    return event.kind;
  },

  quildot_page_request_done__deps: ['$QuildotWeb'],
  quildot_page_request_done: function(id, message, rgba, width, height) {
    var resolve = QuildotWeb.requests[id];
    delete QuildotWeb.requests[id];
    if (!resolve) return;
    resolve({
      message: UTF8ToString(message),
      colours: rgba ? HEAPU8.slice(rgba, rgba + width * height) : null,
      width: width,
      height: height,
    });
  },

  quildot_page_show_status__deps: ['$QuildotWeb'],
  quildot_page_show_status: function(colour, tool, pixelPerfect, filledRectangle, waiting) {
    var q = QuildotWeb;
    q.status = {colour: colour, tool: tool, pixelPerfect: pixelPerfect, filledRectangle: filledRectangle,
                waiting: waiting};
    if (Module['onStatus']) Module['onStatus'](q.status);
  },

  quildot_page_beep__deps: ['$QuildotWeb'],
  quildot_page_beep: function() { QuildotWeb.beep(); },

  quildot_page_close__deps: ['$QuildotWeb'],
  quildot_page_close: function() {
    var q = QuildotWeb;
    q.context.fillStyle = '#000';
    q.context.fillRect(0, 0, 320, 200);
  },

  quildot_page_file_size__deps: ['$QuildotWeb'],
  quildot_page_file_size: function(path) {
    var p = QuildotWeb.place(UTF8ToString(path));
    return !p[0] ? -2 : p[0].has(p[1]) ? p[0].get(p[1]).length : -1;
  },

  quildot_page_file_read__deps: ['$QuildotWeb'],
  quildot_page_file_read: function(path, bytes) {
    HEAPU8.set(QuildotWeb.readFile(UTF8ToString(path)), bytes);
  },

  quildot_page_file_write__deps: ['$QuildotWeb'],
  quildot_page_file_write: function(path, bytes, size) {
    QuildotWeb.writeFile(UTF8ToString(path), HEAPU8.slice(bytes, bytes + size));
  },

  quildot_page_file_remove__deps: ['$QuildotWeb'],
  quildot_page_file_remove: function(path) { QuildotWeb.removeFile(UTF8ToString(path)); },

  quildot_page_file_spellings__deps: ['$QuildotWeb'],
  quildot_page_file_spellings: function(directory, name, found, size) {
    var files = QuildotWeb.folders[UTF8ToString(directory)];
    var wanted = UTF8ToString(name);
    var lower = function(n) { return n.replace(/[A-Z]/g, function(c) { return c.toLowerCase(); }); };
    var names = !files ? [] : files.has(wanted) ? [wanted] : Array.from(files.keys()).filter(
        function(n) { return lower(n) === lower(wanted); });
    stringToUTF8(names.join('\n'), found, size);
  },

  quildot_page_keep_copy__deps: ['$QuildotWeb'],
  quildot_page_keep_copy: function(bytes, size, cause) {
    try {
      QuildotWeb.keep(HEAPU8.slice(bytes, bytes + size), cause);
    } catch (e) {}
  },

  quildot_page_show_ended__deps: ['$QuildotWeb'],
  quildot_page_show_ended: function() {
    var q = QuildotWeb;
    document.body.classList.add('ended');
    var button = document.getElementById('restart');
    if (button) {
      button.onclick = function() {
        document.body.classList.remove('ended');
        if (q.restart) {
          var restart = q.restart;
          q.restart = null;
          restart();
        }
      };
      button.focus();
    }
  },
};

mergeInto(LibraryManager.library, QuildotWebLibrary);
