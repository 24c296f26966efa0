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
  var QUERY_CALL = /^(INT\s*)?([0-9A-F]{1,2})H?((?:[\s\/,]*[A-Z]{2}\s*=\s*[0-9A-F]*H?)*)\s*$/;
  var REGISTER = /([A-Z]{2})\s*=\s*([0-9A-F]*)/g;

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

  // The interrupt number and registers of an upper-case title or query; null
  // when it names no call. A query names one when it says INT or gives a
  // register: a bare "4B" is a word to look for.
  function parseCall(text, isTitle) {
    var m = (isTitle ? TITLE_CALL : QUERY_CALL).exec(text);
    if (!m) return null;
    var number = isTitle ? m[1] : m[2];
    var rest = isTitle ? m[2] : m[3];
    if (!isTitle && !m[1] && rest.indexOf('=') < 0) return null;
    var registers = {};
    var r;
    REGISTER.lastIndex = 0;
    while ((r = REGISTER.exec(rest)) !== null) addRegister(registers, r[1], r[2]);
    if (!isTitle) {
      // A query's word registers are asked for by their halves, which the
      // titles of both "AX=4B00" and "AH=4B AL=00" give.
      for (var name in registers) if (/^[ABCD]X$/.test(name)) delete registers[name];
    }
    return { number: number, registers: registers };
  }

  var pages = (window.helphtmlPages || []).map(function (p) {
    var title = p[1].toUpperCase();
    return {
      file: p[0], title: p[1], line: p[2],
      upperTitle: title,
      upperAll: title + '\n' + p[2].toUpperCase(),
      call: parseCall(title, true)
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
    var call = parseCall(q, false);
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
