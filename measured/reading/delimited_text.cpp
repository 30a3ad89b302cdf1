#include "measured/reading/delimited_text.h"

#include <algorithm>
#include <vector>

#include "engine/text/utf16.h"

namespace tsy::measured {

namespace {

constexpr std::size_t kSampleLines = 12;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// The end of the line starting at pos, and where the next line starts.
std::pair<std::size_t, std::size_t> lineAt(std::string_view text, std::size_t pos) {
  const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
  std::size_t next = end;
  if (next < text.size()) next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
  return {end, next};
}

// Fields of the first record of one line read alone (an unclosed quote runs to its end).
std::size_t fieldsOfLine(std::string_view line, char delimiter) {
  std::size_t fields = 1;
  bool fieldStart = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (fieldStart && c == '"') {
      // Skip the quoted part: "" stands for one quote, the next lone quote closes.
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        if (i + 1 < line.size() && line[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      fieldStart = false;
      continue;
    }
    if (c == delimiter) {
      ++fields;
      fieldStart = true;
    } else {
      fieldStart = false;
    }
  }
  return fields;
}

// Reads records from the text, keeping the first kMaxRows and counting the rest.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  void run() {
    while (pos_ < text_.size()) {
      if (rows_.size() < kMaxRows) {
        readRecord();
      } else {
        skipRecord();
      }
    }
  }

  std::vector<std::vector<std::string>> rows_;
  std::size_t countedAfter_ = 0;  // non-blank records after the kept ones
  std::size_t widest_ = 0;        // fields of the widest kept record, before the cut

 private:
  // One record into rows_: fields trimmed, those after the first kMaxColumns counted only.
  void readRecord() {
    std::vector<std::string> cells;
    std::size_t fields = 0;
    std::string quoted;
    for (;;) {
      std::string_view raw;
      bool isQuoted = false;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        isQuoted = true;
        quoted.clear();
        readQuoted(&quoted);
      } else {
        const std::size_t end = fieldEnd(pos_);
        raw = text_.substr(pos_, end - pos_);
        pos_ = end;
      }
      if (fields < kMaxColumns) cells.emplace_back(trimText(isQuoted ? std::string_view(quoted) : raw));
      ++fields;
      if (pos_ < text_.size() && text_[pos_] == delimiter_) {
        ++pos_;
        continue;
      }
      break;
    }
    endLine();
    widest_ = std::max(widest_, fields);
    rows_.push_back(std::move(cells));
  }

  // One record past the kept ones: counted when it holds anything but spaces and tabs.
  void skipRecord() {
    bool filled = false;
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '"') {
        filled = true;
        readQuoted(nullptr);
      } else {
        const std::size_t end = fieldEnd(pos_);
        for (std::size_t i = pos_; i < end && !filled; ++i) filled = text_[i] != ' ' && text_[i] != '\t';
        pos_ = end;
      }
      if (pos_ < text_.size() && text_[pos_] == delimiter_) {
        filled = true;
        ++pos_;
        continue;
      }
      break;
    }
    endLine();
    if (filled) ++countedAfter_;
  }

  // The quoted field at pos_ (at its opening quote) and any ordinary characters after its
  // closing quote, up to the next delimiter or line break.
  void readQuoted(std::string* out) {
    ++pos_;
    for (;;) {
      const std::size_t quote = text_.find('"', pos_);
      if (quote == std::string_view::npos) {  // never closed: the rest of the text
        if (out) out->append(text_.substr(pos_));
        pos_ = text_.size();
        return;
      }
      if (out) out->append(text_.substr(pos_, quote - pos_));
      if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
        if (out) out->push_back('"');
        pos_ = quote + 2;
        continue;
      }
      pos_ = quote + 1;
      break;
    }
    const std::size_t end = fieldEnd(pos_);
    if (out) out->append(text_.substr(pos_, end - pos_));
    pos_ = end;
  }

  std::size_t fieldEnd(std::size_t from) const {
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == delimiter_ || isLineBreak(c)) return i;
    }
    return text_.size();
  }

  // Past the line break that ends a record; CR LF is one break.
  void endLine() {
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
      pos_ += 2;
    } else {
      ++pos_;
    }
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
};

bool allEmpty(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
}

}  // namespace

char chooseDelimiter(std::span<const std::string_view> sampleLines) {
  char chosen = '\t';
  std::size_t best = 0;
  for (const char candidate : {'\t', ',', ';'}) {
    std::size_t n = 1;
    std::vector<std::size_t> counts;
    counts.reserve(sampleLines.size());
    for (const std::string_view line : sampleLines) {
      counts.push_back(fieldsOfLine(line, candidate));
      n = std::max(n, counts.back());
    }
    const auto r = static_cast<std::size_t>(std::count(counts.begin(), counts.end(), n));
    const std::size_t score = n > 1 ? n * r : 0;
    if (score > best) {
      best = score;
      chosen = candidate;
    }
  }
  return chosen;
}

Sheet readDelimitedText(std::string_view text, std::string sheetName) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());

  Sheet sheet;
  sheet.name = std::move(sheetName);
  std::size_t body = 0;
  while (body < text.size()) {
    const auto [end, next] = lineAt(text, body);
    const std::string_view line = text.substr(body, end - body);
    if (!trimText(line).starts_with('#')) break;
    sheet.comments.emplace_back(line);
    body = next;
  }
  text.remove_prefix(body);

  std::vector<std::string_view> sample;
  for (std::size_t pos = 0, lines = 0; pos < text.size() && lines < kSampleLines; ++lines) {
    const auto [end, next] = lineAt(text, pos);
    const std::string_view line = text.substr(pos, end - pos);
    if (!trimText(line).empty()) sample.push_back(line);
    pos = next;
  }

  RecordReader reader(text, chooseDelimiter(sample));
  reader.run();
  sheet.cells = std::move(reader.rows_);
  while (!sheet.cells.empty() && allEmpty(sheet.cells.back())) sheet.cells.pop_back();

  if (reader.countedAfter_ > 0 || reader.widest_ > kMaxColumns) {
    Truncation t;
    t.rowsRead = sheet.cells.size();
    t.totalRows = reader.countedAfter_ > 0 ? kMaxRows + reader.countedAfter_ : sheet.cells.size();
    for (const auto& row : sheet.cells) t.colsRead = std::max(t.colsRead, row.size());
    t.maxColumns = reader.widest_;
    sheet.truncated = t;
  }
  return sheet;
}

}  // namespace tsy::measured
