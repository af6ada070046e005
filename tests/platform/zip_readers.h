// Archives checked by readers that share no code with ours: Python's zipfile lists every
// entry and tests every CRC, then Info-ZIP's unzip -t, 7-Zip's 7z t and libarchive's
// bsdtar -tvf read the whole archive. The script runs in a job folder that holds
// archive.zip and leaves its findings in report.txt (written whole, then renamed, so that a
// Windows test under Wine can wait for it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zip_readers {

inline constexpr const char* kScript = R"PY(
import os, subprocess, sys, zipfile
job = sys.argv[1]
archive = os.path.join(job, 'archive.zip')
tools = (('unzip', ['/usr/bin/unzip', '-tqq', archive]),
         ('7z', ['/usr/bin/7z', 't', archive]),
         ('bsdtar', ['/usr/bin/bsdtar', '--options', 'hdrcharset=CP936', '-tvf', archive]))
running = []
for name, cmd in tools:
    try:
        out, err = open(os.path.join(job, name + '.out'), 'w+b'), open(os.path.join(job, name + '.err'), 'w+b')
        running.append((name, subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=err), out, err))
    except Exception as e:
        running.append((name, e, None, None))
lines = []
try:
    with zipfile.ZipFile(archive) as z:
        for i in z.infolist():
            raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')
            lines.append('E %s %d %08x %d %d %d-%d-%d-%d-%d-%d %x %d %x' % ((raw.hex(), i.compress_type, i.CRC,
                         i.compress_size, i.file_size) + tuple(i.date_time) + (i.external_attr, i.create_system,
                         i.flag_bits)))
        bad = z.testzip()
        lines.append('P ok' if bad is None else 'P bad:' + bad.encode('cp437').hex())
except Exception as e:
    lines.append('P error:' + repr(e).encode().hex())
for name, p, out, err in running:
    if isinstance(p, Exception):
        lines.append('R %s -1 0 %s' % (name, repr(p).encode().hex()))
        continue
    p.wait()
    out.seek(0)
    err.seek(0)
    printed, complaints = out.read(), err.read()
    tail = printed[-400:] + complaints[-400:]
    lines.append('R %s %d %d %s' % (name, p.returncode, printed.count(b'\n'), (tail or b'-').hex()))
part = os.path.join(job, 'report.part')
with open(part, 'w') as f:
    f.write('\n'.join(lines) + '\nEND\n')
os.replace(part, os.path.join(job, 'report.txt'))
)PY";

// One entry as Python's zipfile read it.
struct ListedEntry {
  std::string name;  // the raw bytes of the name
  int method = -1;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  int dateTime[6] = {};  // year, month, day, hour, minute, second
  uint32_t externalAttributes = 0;
  int hostSystem = -1;
  unsigned flags = 0;
};

struct ToolRun {
  std::string name;
  int exitCode = -1;
  size_t outputLines = 0;
  std::string output;  // the tail of what it printed
};

struct Report {
  bool complete = false;
  std::vector<ListedEntry> entries;
  std::string python;  // "ok" when every CRC matched
  std::vector<ToolRun> tools;
};

inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

inline Report ParseReport(const std::string& text) {
  Report r;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string kind;
    f >> kind;
    if (kind == "E") {
      ListedEntry e;
      std::string name, crc, date, attr, flags;
      f >> name >> e.method >> crc >> e.compressedSize >> e.size >> date >> attr >> e.hostSystem >> flags;
      e.name = FromHex(name);
      e.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
      std::sscanf(date.c_str(), "%d-%d-%d-%d-%d-%d", &e.dateTime[0], &e.dateTime[1], &e.dateTime[2], &e.dateTime[3],
                  &e.dateTime[4], &e.dateTime[5]);
      e.externalAttributes = static_cast<uint32_t>(std::stoul(attr, nullptr, 16));
      e.flags = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
      r.entries.push_back(e);
    } else if (kind == "P") {
      std::string verdict;
      f >> verdict;
      size_t colon = verdict.find(':');
      r.python =
          colon == std::string::npos ? verdict : verdict.substr(0, colon + 1) + FromHex(verdict.substr(colon + 1));
    } else if (kind == "R") {
      ToolRun t;
      std::string output;
      f >> t.name >> t.exitCode >> t.outputLines >> output;
      t.output = FromHex(output);
      r.tools.push_back(t);
    } else if (kind == "END") {
      r.complete = true;
    }
  }
  return r;
}

// Every reader read the archive without complaint, and bsdtar listed `entries` entries.
inline testing::AssertionResult AllReadersAccept(const Report& r, size_t entries) {
  if (!r.complete) return testing::AssertionFailure() << "the checker left no complete report";
  if (r.python != "ok") return testing::AssertionFailure() << "Python zipfile: " << r.python;
  if (r.entries.size() != entries)
    return testing::AssertionFailure() << "Python zipfile listed " << r.entries.size() << " entries, not " << entries;
  if (r.tools.size() != 3) return testing::AssertionFailure() << "only " << r.tools.size() << " readers ran";
  for (const ToolRun& t : r.tools) {
    if (t.exitCode != 0)
      return testing::AssertionFailure() << t.name << " exited with " << t.exitCode << ":\n" << t.output;
    if (t.name == "bsdtar" && t.outputLines != entries)
      return testing::AssertionFailure() << "bsdtar listed " << t.outputLines << " entries, not " << entries;
  }
  return testing::AssertionSuccess();
}

}  // namespace zip_readers
