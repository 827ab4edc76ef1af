// The browser display's side in the page: canvas, keys, tone, drive C. Linked into quildot.js
// with --js-library; the program calls the quildot_page_* functions (src/platform/web/WebPage.h)
// and awaits the promises of QuildotWeb in its two waits. Nothing here runs a timer or asks for
// an animation frame: the page is idle while the editor waits for a key.

var QuildotWebLibrary = {
  $QuildotWeb__postset: 'QuildotWeb.start();',
  $QuildotWeb__deps: ['$IDBFS'],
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
    syncing: false,
    mounted: false,
    syncAgain: false,
    drive: '/pictures',
    // The copies of pictures thrown away unsaved, where the program keeps them on any machine
    // ($HOME/.local/state/quildot/kept), the newest 100.
    kept: '/home/web_user/.local/state/quildot/kept',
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
    // primary (paints), 2 secondary (picks the cell's colour). The page maps the canvas's own
    // positions to screen pixels and keeps to the rules of src/platform/PointerEvent.h; the
    // program ignores the events unless it was started to draw with the pointer.
    pointer: function(action, button, x, y) {
      QuildotWeb.push({kind: 3, first: '', second: '',
                       bits: (action & 15) | (button & 15) << 4 | (x & 4095) << 8 |
                             (y & 4095) << 20});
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

    // Keeps `bytes` as the newest copy, unless the newest copy holds the same bytes already. The
    // copy goes straight into IndexedDB as well, in this task: the page may be gone before a
    // whole write-out of the folder (which reads the store first) could end.
    keep: function(bytes) {
      var q = QuildotWeb;
      var last = q.lastKept;
      if (last && last.length === bytes.length && last.every(function(b, i) { return b === bytes[i]; })) {
        return;
      }
      q.lastKept = bytes;
      var copies = q.keptCopies();
      var next = copies.length ? q.keptNumber(copies[copies.length - 1]) + 1 : 1;
      var name = String(next).padStart(8, '0') + '_' +
          new Date().toISOString().replace(/:/g, '-') + '.pic';
      var path = q.kept + '/' + name;
      FS.writeFile(path, bytes);
      var db = IDBFS.dbs[q.kept];
      if (db) {
        var stat = FS.stat(path);
        var transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        transaction.objectStore(IDBFS.DB_STORE_NAME).put(
            {'timestamp': stat.mtime, 'mode': stat.mode, 'contents': bytes}, path);
        if (transaction.commit) transaction.commit();
      }
      copies.push(name);
      for (var i = 0; i + 100 < copies.length; ++i) FS.unlink(q.kept + '/' + copies[i]);
      q.sync();
    },

    // The kept copies, oldest first. Named as on any machine: numbered one after the highest,
    // then the UTC time, so that the order they were made in is kept whatever the clock does;
    // the oldest by number go. Copies named by the local time alone
    // (2026-12-24_13-35-36.123.pic) are older still.
    keptNumber: function(name) {
      var m = /^(\d{8,})_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z(_[a-z]+)?\.pic$/.exec(name);
      return m ? Number(m[1]) : 0;
    },
    keptCopies: function() {
      var q = QuildotWeb;
      var local = /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.\d{3}(-\d+)?\.pic$/;
      return FS.readdir(q.kept).filter(function(n) {
        return q.keptNumber(n) > 0 || local.test(n);
      }).sort(function(a, b) {
        return q.keptNumber(a) - q.keptNumber(b) || (a < b ? -1 : a > b ? 1 : 0);
      });
    },

    // Types C, the number and Enter for the person, as the keyboard would: only while the editor
    // sleeps waiting for a command. Says whether it did.
    pickColour: function(number) {
      var q = QuildotWeb;
      if (!q.mounted || document.body.classList.contains('ended') || q.events.length ||
          !_quildot_web_waiting_for_command()) {
        return false;
      }
      var keys = ['KeyC'].concat(String(number).split('').map(function(d) { return 'Digit' + d; }),
                                 ['Enter']);
      keys.forEach(function(code) {
        q.typeKey(code, true);
        q.typeKey(code, false);
      });
      return true;
    },

    // The key of KeyboardEvent.code `code` going down or up, with the text an unshifted press
    // of it types (the key on the screen, the chart's colour).
    typeKey: function(code, down) {
      var key = code === 'Space' ? ' ' : code.replace(/^Key([A-Z])$/, function(m, l) {
        return l.toLowerCase();
      }).replace(/^Digit/, '');
      QuildotWeb.key({code: code, key: key, timeStamp: performance.now()}, down);
    },

    // A page that is hidden may be closed without another word: its unsaved picture is kept.
    keepUnsaved: function() {
      var bytes = QuildotWeb.unsavedPicture();
      if (bytes) QuildotWeb.keep(bytes);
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

    // Reads drive C from IndexedDB while the editor starts; the events that came meanwhile go
    // to the program once it is read.
    mountDrive: function() {
      var q = QuildotWeb;
      q.stats.mainStarted = performance.now();
      try { FS.mkdir(q.drive); } catch (e) {}
      FS.mount(IDBFS, {}, q.drive);
      try { FS.mkdirTree(q.kept); } catch (e) {}
      FS.mount(IDBFS, {}, q.kept);
      FS.syncfs(true, function() {
        q.stats.driveMounted = performance.now();
        FS.chdir(q.drive);
        q.mounted = true;
        if (Module['onFilesChanged']) Module['onFilesChanged']();
        if (q.events.length) q.push(q.events.pop());
      });
    },

    // Writes drive C out to IndexedDB; a close while a write is under way writes again after it.
    sync: function() {
      var q = QuildotWeb;
      if (q.syncing) { q.syncAgain = true; return; }
      q.syncing = true;
      FS.syncfs(false, function() {
        q.syncing = false;
        q.stats.syncs++;
        if (q.syncAgain) {
          q.syncAgain = false;
          q.sync();
        } else if (Module['onFilesChanged']) {
          Module['onFilesChanged']();
        }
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

  quildot_page_beep__deps: ['$QuildotWeb'],
  quildot_page_beep: function() { QuildotWeb.beep(); },

  quildot_page_close__deps: ['$QuildotWeb'],
  quildot_page_close: function() {
    var q = QuildotWeb;
    q.context.fillStyle = '#000';
    q.context.fillRect(0, 0, 320, 200);
  },

  quildot_page_sync_files__deps: ['$QuildotWeb'],
  quildot_page_sync_files: function() { QuildotWeb.sync(); },

  quildot_page_keep_copy__deps: ['$QuildotWeb'],
  quildot_page_keep_copy: function(bytes, size) {
    try {
      QuildotWeb.keep(HEAPU8.slice(bytes, bytes + size));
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
