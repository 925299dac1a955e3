#include "service/MultipartSplitter.h"

#include <algorithm>
#include <array>

#include "platform/soap/SoapErrors.h"

namespace eolvestra {
namespace {

constexpr std::string_view kMark = "------=_";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kCloseMark = "--";

// Where a search over a growing text goes on: a match may begin in the last `length` - 1
// octets already searched.
std::size_t ResumeAt(std::size_t searched, std::size_t length, std::size_t from) {
  return std::max(from, searched >= length ? searched - length + 1 : 0);
}

}  // namespace

std::size_t FindOctets(std::string_view text, std::string_view pattern, std::size_t from) {
  const std::size_t n = pattern.size();
  if (from > text.size() || n > text.size() - from) return std::string_view::npos;
  if (n == 0) return from;
  std::array<bool, 256> inPattern{};
  for (char c : pattern) inPattern[static_cast<unsigned char>(c)] = true;
  const std::size_t lastStart = text.size() - n;
  // Every match that starts in [block, block + n) covers the octet at block + n - 1: one
  // that is not in the pattern rules out the whole block.
  for (std::size_t block = from; block <= lastStart; block += n) {
    if (!inPattern[static_cast<unsigned char>(text[block + n - 1])]) continue;
    for (std::size_t at = block, stop = std::min(block + n - 1, lastStart); at <= stop; ++at) {
      if (text[at] == pattern[0] && text.compare(at, n, pattern) == 0) return at;
    }
  }
  return std::string_view::npos;
}

// ---- the document's part ------------------------------------------------------------------

void MultipartSplitter::PartBody::Feed(std::string_view octets) {
  if (headersEnded_) return Pass(octets);
  if (gaveUp_) return FeedUnended(octets);
  // The header end is searched from the part's second octet.
  const std::size_t from = ResumeAt(held_.size(), kHeaderEnd.size(), 1);
  held_.append(octets);
  const std::string_view held(held_);
  if (std::size_t end = held.find(kHeaderEnd, from); end != std::string_view::npos) {
    headersEnded_ = true;
    Pass(held.substr(end + kHeaderEnd.size()));
    held_ = std::string();
  } else if (held_.size() > std::max<std::size_t>(heldLimit_, 3)) {
    gaveUp_ = true;
    Pass(held.substr(3));
    lastThree_ = held_.substr(held_.size() - 3);
    held_ = std::string();
  }
}

// A header end found this late starts the document afresh.
void MultipartSplitter::PartBody::FeedUnended(std::string_view octets) {
  const std::string seam = lastThree_ + std::string(octets.substr(0, 3));
  std::size_t body = std::string_view::npos;
  if (std::size_t at = seam.find(kHeaderEnd); at != std::string::npos) {
    body = at + kHeaderEnd.size() - lastThree_.size();
  } else if (std::size_t in = octets.find(kHeaderEnd); in != std::string_view::npos) {
    body = in + kHeaderEnd.size();
  }
  if (body != std::string_view::npos) {
    sink_.Clear();
    passedSize_ = 0;
    headersEnded_ = true;
    return Pass(octets.substr(body));
  }
  Pass(octets);
  const std::string last =
      lastThree_ +
      std::string(octets.substr(octets.size() - std::min<std::size_t>(3, octets.size())));
  lastThree_ = last.substr(last.size() - 3);
}

void MultipartSplitter::PartBody::End() {
  if (!headersEnded_ && !gaveUp_ && held_.size() > 3) Pass(std::string_view(held_).substr(3));
  held_ = std::string();
}

void MultipartSplitter::PartBody::Discard() {
  if (passed_) sink_.Clear();
  passedSize_ = 0;
  held_ = std::string();
}

void MultipartSplitter::PartBody::Pass(std::string_view octets) {
  if (octets.empty()) return;
  sink_.Append(octets);
  passed_ = true;
  passedSize_ += octets.size();
}

// ---- the answer ---------------------------------------------------------------------------

void MultipartSplitter::Write(std::string_view octets) {
  switch (stage_) {
    case Stage::Head:
      head_.append(octets);
      return ReadHead();
    case Stage::Part:
      if (partOpening_.size() < kCloseMark.size()) {
        partOpening_.append(octets.substr(0, kCloseMark.size() - partOpening_.size()));
      }
      window_.append(octets);
      return ReadPart();
    case Stage::Done:
      return;
  }
}

// Up to the second delimiter everything is kept: it is what the SOAP client reads.
void MultipartSplitter::ReadHead() {
  if (markAt_ == std::string::npos) {
    markAt_ = head_.find(kMark, markFrom_);
    if (markAt_ == std::string::npos) {
      markFrom_ = ResumeAt(head_.size(), kMark.size(), 0);
      return;
    }
    lineEndFrom_ = markAt_;
  }
  if (!delimited_) {
    const std::size_t lineEnd = head_.find('\n', lineEndFrom_);
    if (lineEnd == std::string::npos) {
      lineEndFrom_ = head_.size();
      return;
    }
    // The line holds at least the mark, so the delimiter is never empty. Short of the line's
    // last octet it may also stand before the mark: its first occurrence counts.
    delimiter_ = head_.substr(markAt_, lineEnd - 1 - markAt_);
    delimited_ = true;
    secondFrom_ = head_.find(delimiter_) + 1;
  }
  const std::size_t second = head_.find(delimiter_, secondFrom_);
  if (second == std::string::npos) {
    secondFrom_ = ResumeAt(head_.size(), delimiter_.size(), secondFrom_);
    return;
  }
  // The third occurrence is searched from the octet after the second's first one.
  window_ = head_.substr(second + 1);
  windowAt_ = thirdFrom_ = second + 1;
  partAt_ = second + delimiter_.size();
  partOpening_ = head_.substr(std::min<std::size_t>(partAt_, head_.size()), kCloseMark.size());
  head_.resize(second - 1);  // the octet before the second delimiter is left out
  stage_ = Stage::Part;
  ReadPart();
}

void MultipartSplitter::ReadPart() {
  const std::size_t length = delimiter_.size();
  const std::size_t third =
      FindOctets(window_, delimiter_, static_cast<std::size_t>(thirdFrom_ - windowAt_));
  const std::uint64_t windowEnd = windowAt_ + window_.size();
  // Octets before `until` belong to the part: it ends two octets before the third delimiter,
  // which starts no earlier than where its search goes on.
  std::uint64_t until = 0;
  if (third != std::string::npos) {
    until = windowAt_ + third - 2;
  } else {
    thirdFrom_ =
        std::max<std::uint64_t>(thirdFrom_, windowEnd + 1 > length ? windowEnd + 1 - length : 0);
    until = thirdFrom_ >= 2 ? thirdFrom_ - 2 : 0;
  }
  const std::uint64_t from = std::max(windowAt_, partAt_);
  // The transfer's pieces are small (16 KiB from curl) and each one passed on costs the sink
  // a system call: the window gathers them up to `passOn_` first.
  if (third == std::string::npos && until < from + passOn_) return;
  if (until > from) {
    body_.Feed(std::string_view(window_).substr(static_cast<std::size_t>(from - windowAt_),
                                                static_cast<std::size_t>(until - from)));
  }
  if (third != std::string::npos) {
    body_.End();
    window_ = std::string();
    stage_ = Stage::Done;
  } else if (until > windowAt_) {
    window_.erase(0, static_cast<std::size_t>(until - windowAt_));
    windowAt_ = until;
  }
}

std::string MultipartSplitter::HandedOn() const {
  std::string out;
  out.reserve(head_.size() + 3 + 2 * delimiter_.size());
  if (stage_ != Stage::Head) out = head_;
  out += '\n';
  out += delimiter_;
  out += "\n\n";
  out += delimiter_;
  return out;
}

std::string MultipartSplitter::Finish() {
  if (stage_ == Stage::Head && markAt_ == std::string::npos) return std::move(head_);
  if (stage_ == Stage::Part) {
    body_.Discard();
    // A document that was cut off must not pass for an empty one.
    if (partOpening_ != kCloseMark) {
      stage_ = Stage::Done;
      throw ESOAPDomConvertError(SoapErrorText(SoapText::kDocumentCutOff));
    }
  }
  std::string out = HandedOn();
  head_ = std::string();
  window_ = std::string();
  stage_ = Stage::Done;
  return out;
}

std::string SplitMultipartResponse(std::string& s) {
  StringSink document;
  MultipartSplitter splitter(document);
  splitter.Write(s);
  s = splitter.Finish();
  return std::move(document.text);
}

}  // namespace eolvestra
