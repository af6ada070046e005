#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into a folder, one sub-folder per target.

The seeds are the example inputs of the project's own tests: every string literal of the
tests that cover a format (GBK-encoded, as the compiler encodes them), as they stand and
built into the input layout of each target; then the few seeds kept in tests/fuzz/seeds.
   make_seeds.py OUT_FOLDER
"""
import hashlib
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, '..', '..'))

# The tests whose literals feed each target.
SOURCES = {
    'gbk_text': ['tests/platform/gbk_text_test.cpp'],
    'template_file': ['tests/templates/template_file_test.cpp', 'tests/templates/load_templates_wintest.cpp',
                      'tests/windows/template_editor_wintest.cpp'],
    'tool_records': ['tests/merge/tool_records_test.cpp', 'tests/merge/tool_files_wintest.cpp',
                     'tests/app/config_paths_test.cpp'],
    'file_name': ['tests/windows/result_window_wintest.cpp', 'tests/merge/backup_wintest.cpp'],
    'grid_cache': ['tests/platform/grid_model_test.cpp', 'tests/platform/grid_control_wintest.cpp'],
    'zip_writer': ['tests/platform/zip_writer_test.cpp', 'tests/platform/zip_folder_wintest.cpp'],
}

LITERAL = re.compile(r'(?<![A-Za-z0-9_])(?:u8)?"((?:[^"\\\n]|\\.)*)"')
RAW = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
SIMPLE = {'n': b'\n', 'r': b'\r', 't': b'\t', '0': b'\0', '\\': b'\\', '"': b'"', "'": b"'", 'a': b'\a',
          'b': b'\b', 'f': b'\f', 'v': b'\v', '?': b'?'}


def decode(body):
    """The bytes of a literal's body, as -fexec-charset=GBK makes them."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('gbk', errors='replace')
            i += 1
            continue
        e = body[i + 1]
        if e == 'x':
            j = i + 2
            while j < len(body) and body[j] in '0123456789abcdefABCDEF':
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in '01234567':
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in '01234567':
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out += SIMPLE.get(e, e.encode())
            i += 2
    return bytes(out)


def literals(paths):
    found = []
    for rel in paths:
        path = os.path.join(TOP, rel)
        if not os.path.exists(path):
            continue
        text = RAW.sub('""', open(path, encoding='utf-8').read())
        text = re.sub(r"'(?:[^'\\\n]|\\.)'", "' '", text)  # character literals hold no quote then
        text = re.sub(r'//[^\n]*', '', text)
        for m in LITERAL.finditer(text):
            b = decode(m.group(1))
            if b and b not in found:
                found.append(b)
    return found


def varint(n):
    out = bytearray()
    while True:
        out.append((n & 0x7F) | (0x80 if n > 0x7F else 0))
        n >>= 7
        if not n:
            return bytes(out)


def pattern(b):
    b = b[:255]
    return bytes([len(b)]) + b


def zip_group(kind, more, name, size, content, time=0x6000, date=0x5A21, attr=0x20):
    name_length = len(name)
    return (bytes([kind]) + varint(more) + varint(name_length) + pattern(name) + varint(size) + pattern(content)
            + time.to_bytes(2, 'little') + date.to_bytes(2, 'little') + bytes([attr]))


def grid_file(rows, columns):
    out = b'KVTGRID 1\r\n%d %d\r\n' % (len(rows), columns)
    for row in rows:
        out += b''.join(b'%d:' % len(cell) + cell for cell in row) + b'\r\n'
    return out


def seeds_for(target, texts):
    if target in ('gbk_text', 'file_name', 'tool_records', 'template_file'):
        yield from texts
        joined = b'\r\n'.join(texts[:8])
        yield joined
        if target == 'template_file' and len(texts) > 1:
            yield texts[0] + b'\0' + texts[1]  # a file and a line the editor adds
    elif target == 'grid_cache':
        for t in texts:
            if t.startswith(b'KVTGRID'):
                yield b'\x04' + t
        cells = texts[:30] or [b'']
        for columns in (1, 3):
            rows = [cells[i:i + columns] for i in range(0, len(cells) - columns + 1, columns)]
            mode = ((columns - 1) << 1)
            yield bytes([mode]) + grid_file(rows, columns)
            yield bytes([mode | 1]) + b''.join(cells)
    elif target == 'zip_writer':
        names = [t for t in texts if 0 < len(t) <= 255] or [b'a.txt']
        group = b''.join(zip_group(1 if n.endswith(b'/') else 0, 0, n, 100 + 37 * i, n) for i, n in enumerate(names[:12]))
        for options in range(4):  # the calling thread or two threads; libdeflate or zlib
            yield bytes([options]) + group
        yield b'\x00' + zip_group(31 << 3, 0, b'big.dat', 1100000, b'0123456789abcdef')  # three blocks
        yield b'\x00' + zip_group(29 << 3 | 1, 65539, b'd/', 0, b'')  # ZIP64 end records for the count


def main():
    out = sys.argv[1]
    for target, paths in SOURCES.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        written = 0
        for seed in seeds_for(target, literals(paths)):
            name = hashlib.sha1(seed).hexdigest()
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(seed)
            written += 1
        kept = os.path.join(HERE, 'seeds', target)
        if os.path.isdir(kept):
            for name in sorted(os.listdir(kept)):
                shutil.copyfile(os.path.join(kept, name), os.path.join(folder, name))
                written += 1
        print('%-14s %d seeds' % (target, written))


if __name__ == '__main__':
    main()
