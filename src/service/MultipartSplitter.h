#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/soap/SoapHttp.h"

// Takes the document out of a receiveDocument answer as the answer arrives, so that a large
// document goes on to its destination piece by piece and is never held whole.
namespace eolvestra {

// Where the document of an answer goes.
class AttachmentSink {
 public:
  virtual ~AttachmentSink() = default;
  virtual void Append(std::string_view octets) = 0;
  // Drops every octet appended so far.
  virtual void Clear() = 0;
};

// The document in memory.
class StringSink final : public AttachmentSink {
 public:
  void Append(std::string_view octets) override { text.append(octets); }
  void Clear() override { text.clear(); }
  std::string text;
};

// Splits an answer fed in pieces of any size; every split of the same octets gives the same
// result. The rules:
// - The first "------=_" starts the delimiter line; the delimiter runs from there up to the
//   two octets before the line's LF. Without that text the answer is handed on unchanged.
// - What Finish hands on is everything before the delimiter's second occurrence except the
//   octet directly before it, then LF, the delimiter, LF, LF and the delimiter: the first
//   part as it came, then an empty part that ends the SOAP client's reading of parts.
// - The document is the part between the second and the third occurrence, up to the two
//   octets before the third; of it, what follows the first CR LF CR LF found from its second
//   octet, or, without one, all from its fourth octet.
// - Without a third occurrence there is no document when the second is the closing
//   delimiter (followed by "--"); anything else there opened a part that the answer cut
//   off, and Finish fails.
class MultipartSplitter final : public HttpAnswerSink {
 public:
  // Part headers are held only up to `heldLimit` octets while their end is unseen: a part
  // without one then goes on from its fourth octet, and is taken back (AttachmentSink::Clear)
  // should an end show after all. The result never depends on it.
  static constexpr std::size_t kHeldLimit = std::size_t{1} << 20;
  // The document goes on in pieces of at least `passOn` octets (but the last); the result
  // never depends on it. Measured under Wine, 256 KiB received faster than 64 KiB and
  // than 1 MiB: few writes, and a window that stays in the processor's cache.
  static constexpr std::size_t kPassOn = std::size_t{256} << 10;
  explicit MultipartSplitter(AttachmentSink& document, std::size_t heldLimit = kHeldLimit,
                             std::size_t passOn = kPassOn)
      : body_(document, heldLimit), passOn_(passOn) {}

  void Write(std::string_view octets) override;
  // The answer is complete: returns what the SOAP client reads. Throws ESOAPDomConvertError
  // for an answer whose document part has no end.
  std::string Finish() override;
  // The document's length.
  std::uint64_t PassedOn() const override { return body_.Passed(); }

 private:
  // The document's part as its octets are known to belong to it: holds the part's headers
  // until their end shows, then passes the rest on.
  class PartBody {
   public:
    PartBody(AttachmentSink& sink, std::size_t heldLimit) : sink_(sink), heldLimit_(heldLimit) {}
    void Feed(std::string_view octets);
    void End();      // the part is complete
    void Discard();  // there is no document after all
    std::uint64_t Passed() const { return passedSize_; }

   private:
    void Pass(std::string_view octets);
    void FeedUnended(std::string_view octets);
    AttachmentSink& sink_;
    std::size_t heldLimit_;
    std::string held_;       // the part from its first octet, while its header end is unseen
    std::string lastThree_;  // once held_ was given up: the last octets seen, for a CR LF CR LF
    bool headersEnded_ = false;
    bool gaveUp_ = false;
    bool passed_ = false;
    std::uint64_t passedSize_ = 0;
  };

  void ReadHead();
  void ReadPart();
  std::string HandedOn() const;

  enum class Stage { Head, Part, Done };
  Stage stage_ = Stage::Head;
  PartBody body_;
  std::size_t passOn_;
  // Head: the answer so far. Part and Done: what is handed on before the empty part.
  std::string head_;
  std::size_t markFrom_ = 0;  // where the search for the mark goes on
  std::size_t markAt_ = std::string::npos;
  std::size_t lineEndFrom_ = 0;
  bool delimited_ = false;  // the delimiter line has ended
  std::string delimiter_;
  std::size_t secondFrom_ = 0;  // where the search for the second occurrence goes on
  // Part: octets not yet passed on, from the answer's octet windowAt_ on.
  std::string window_;
  std::uint64_t windowAt_ = 0;
  std::uint64_t partAt_ = 0;     // the part's first octet
  std::string partOpening_;      // its first two octets, "--" when the answer closed there
  std::uint64_t thirdFrom_ = 0;  // where the search for the third occurrence goes on
};

// string_view::find(pattern, from), reading mostly one octet in pattern.size(): the search
// for the delimiter in a document. string_view::find reads every octet, and on Windows
// through a C library memchr that is a plain loop (under Wine it was a sixth of the time
// of receiving a document).
std::size_t FindOctets(std::string_view text, std::string_view pattern, std::size_t from);

// The whole answer at once: `s` becomes what the SOAP client reads, the return value is the
// document. Throws as Finish does.
std::string SplitMultipartResponse(std::string& s);

}  // namespace eolvestra
