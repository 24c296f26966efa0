// helphtml's search page: the topics whose title or first line match the
// query, as it is typed. The pages are helphtmlPages of search-index.js, each
// [file without ".html", title, first line]. The query stands in the page's
// address (search.html?q=...), so a search can be linked.
//
// A query that names an interrupt call, such as "INT 21/AH=4B", "int 21h
// ah=4bh al=00h" or "21/AX=4B00", finds the interrupt topics of that number
// whose registers agree (AX=4B00 is AH=4B with AL=00). Any other query finds
// the topics whose title or first line holds every one of its words, those
// with all of them in the title first.
(function () {
  'use strict';
  var MAX_SHOWN = 200;
  var HINT = 'Type an interrupt call such as INT 21/AH=4B, a number such as 4B, ' +
      'or a word of a title.';
  var TITLE_CALL = /^INT ([0-9A-F]{2})H\b(.*)$/;

  var box = document.getElementById('q');
  var list = document.getElementById('results');
  var status = document.getElementById('status');

  // A register value; a word register gives its two halves too.
  function addRegister(registers, name, value) {
    if (!(name in registers)) registers[name] = value;
    var word = /^([ABCD])X$/.exec(name);
    if (word) {
      addRegister(registers, word[1] + 'H', value.slice(0, 2));
      if (value.length > 2) addRegister(registers, word[1] + 'L', value.slice(2));
    }
  }

  // The query and the titles are read by hand, one character after another:
  // no pattern of repeats within repeats, whose trying of every way to split
  // a long query could freeze the page.
  function isBlank(c) { return c !== '' && /\s/.test(c); }
  function isHex(c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
  function isLetter(c) { return c >= 'A' && c <= 'Z'; }
  function skipBlanks(text, i) {
    while (isBlank(text.charAt(i))) i++;
    return i;
  }

  // A register at i: two letters, "=" and the hex digits of its value, with
  // blanks around the "=" allowed; null when none stands there.
  function registerAt(text, i) {
    if (!isLetter(text.charAt(i)) || !isLetter(text.charAt(i + 1))) return null;
    var j = skipBlanks(text, i + 2);
    if (text.charAt(j) !== '=') return null;
    j = skipBlanks(text, j + 1);
    var start = j;
    while (isHex(text.charAt(j))) j++;
    return { name: text.substr(i, 2), value: text.slice(start, j), end: j };
  }

  // Every register that stands in a title's text after its number.
  function registersIn(text) {
    var registers = {};
    for (var i = 0; i < text.length;) {
      var r = registerAt(text, i);
      if (!r) { i++; continue; }
      addRegister(registers, r.name, r.value);
      i = r.end;
    }
    return registers;
  }

  // A query that names a call: "INT" (if said) and blanks, the number (one
  // or two hex digits, "H" after it if said), then registers, each with its
  // value and perhaps "H", between blanks, "/" and ","; blanks at the end.
  // Null for any other query.
  function queryCall(q) {
    var i = 0, said = false;
    if (q.substr(0, 3) === 'INT') {
      said = true;
      i = skipBlanks(q, 3);
    }
    var start = i;
    while (i - start < 2 && isHex(q.charAt(i))) i++;
    if (i === start) return null;
    var number = q.slice(start, i);
    if (q.charAt(i) === 'H') i++;
    var registers = {}, given = false;
    for (;;) {
      var j = i, marks = false;
      for (var c = q.charAt(j); isBlank(c) || c === '/' || c === ','; c = q.charAt(++j))
        if (!isBlank(c)) marks = true;
      if (j === q.length) {
        if (marks) return null;
        break;
      }
      var r = registerAt(q, j);
      if (!r) return null;
      addRegister(registers, r.name, r.value);
      given = true;
      i = r.end;
      if (q.charAt(i) === 'H') i++;
    }
    // A bare "4B" is a word to look for: a call says INT or gives a register.
    if (!said && !given) return null;
    // A query's word registers are asked for by their halves, which the
    // titles of both "AX=4B00" and "AH=4B AL=00" give.
    for (var name in registers) if (/^[ABCD]X$/.test(name)) delete registers[name];
    return { number: number, registers: registers };
  }

  // The interrupt number and registers of an upper-case title; null when it
  // names no call.
  function titleCall(title) {
    var m = TITLE_CALL.exec(title);
    return m ? { number: m[1], registers: registersIn(m[2]) } : null;
  }

  var pages = (window.helphtmlPages || []).map(function (p) {
    var title = p[1].toUpperCase();
    return {
      file: p[0], title: p[1], line: p[2],
      upperTitle: title,
      upperAll: title + '\n' + p[2].toUpperCase(),
      call: titleCall(title)
    };
  });

  function callMatches(page, call) {
    if (!page.call || page.call.number.indexOf(call.number) !== 0) return false;
    for (var name in call.registers) {
      var value = page.call.registers[name];
      if (value === undefined || value.indexOf(call.registers[name]) !== 0) return false;
    }
    return true;
  }

  function search(query) {
    var q = query.trim().toUpperCase();
    if (!q) return [];
    var call = queryCall(q);
    if (call) return pages.filter(function (p) { return callMatches(p, call); });
    var words = q.split(/\s+/);
    var inTitle = [], inLine = [];
    pages.forEach(function (p) {
      if (!words.every(function (w) { return p.upperAll.indexOf(w) >= 0; })) return;
      var all = words.every(function (w) { return p.upperTitle.indexOf(w) >= 0; });
      (all ? inTitle : inLine).push(p);
    });
    return inTitle.concat(inLine);
  }

  function show(query) {
    var found = search(query);
    list.textContent = '';
    found.slice(0, MAX_SHOWN).forEach(function (p) {
      var item = document.createElement('li');
      var link = document.createElement('a');
      link.href = p.file + '.html';
      link.textContent = p.title;
      item.appendChild(link);
      if (p.line) {
        var line = document.createElement('span');
        line.textContent = p.line;
        item.appendChild(document.createTextNode(' '));
        item.appendChild(line);
      }
      list.appendChild(item);
    });
    if (!query.trim()) status.textContent = HINT;
    else if (found.length === 0) status.textContent = 'No topic matches.';
    else status.textContent = found.length + (found.length === 1 ? ' topic' : ' topics') +
        (found.length > MAX_SHOWN ? ', the first ' + MAX_SHOWN + ' shown.' : '.');
  }

  var initial = new URLSearchParams(location.search).get('q') || '';
  box.value = initial;
  show(initial);
  box.addEventListener('input', function () {
    show(box.value);
    try {
      history.replaceState(null, '', '?q=' + encodeURIComponent(box.value));
    } catch (e) {
      // Some browsers keep pages opened from the disk from changing their address.
    }
  });
})();
