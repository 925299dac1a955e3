#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack/UZipUtils.h"
#include "support/UXmlUtils.h"

// The envelope model of a pack and the pack itself. Every text is 8-bit in the process
// code page; Content holds octets. The parts of the model are plain members, empty until
// filled; their accessors stay for the callers that use them.
namespace eolvestra {

class TPhysicalAddress {
 public:
  AnsiString name;
  AnsiString address;
  AnsiString po_code;
  AnsiString po;
  AnsiString country;

  void WriteXml(Node node) const;
};

class TAddress {
 public:
  AnsiString e_address;
  AnsiString e_address1;
  AnsiString e_location;
  TPhysicalAddress physical_address;

  TPhysicalAddress& GetPhysicalAddress() { return physical_address; }
  void WriteXml(Node node) const;
};

class TParam {
 public:
  TParam() = default;
  TParam(AnsiString name, AnsiString value) : Name(std::move(name)), Value(std::move(value)) {}
  AnsiString Name;
  AnsiString Value;

  // Appends a "param" element to node.
  void WriteXml(Node node) const;
};

// In insertion order; duplicate names are kept.
class TParams {
 public:
  void Add(TParam param) { items_.push_back(std::move(param)); }
  size_t Count() const { return items_.size(); }
  TParam& Items(size_t index) { return items_.at(index); }
  const TParam& Items(size_t index) const { return items_.at(index); }

  void WriteXml(Node node) const;

 private:
  std::vector<TParam> items_;
};

// The main document or one attachment.
class TDocument {
 public:
  AnsiString external_id;
  AnsiString type;
  AnsiString format;
  AnsiString file_name;
  AnsiString raw_data;
  std::string Content;
  AnsiString description;
  AnsiString location;

  std::string& GetContent() { return Content; }
  void WriteXml(Node node) const;
};

class TAttachments {
 public:
  TDocument& Add(std::unique_ptr<TDocument> document);
  size_t Count() const { return items_.size(); }
  TDocument& Items(size_t index) { return *items_.at(index); }
  const TDocument& Items(size_t index) const { return *items_.at(index); }

  // Appends one "document" element per attachment that has a text field set.
  void WriteXml(Node node) const;

 private:
  std::vector<std::unique_ptr<TDocument>> items_;
};

class THeader {
 public:
  AnsiString id;
  TAddress from;
  TAddress to;
  AnsiString subject;
  TParams params;
  AnsiString status;

  TAddress& GetFrom() { return from; }
  TAddress& GetTo() { return to; }
  TParams& GetParams() { return params; }
  void WriteXml(Node node) const;
};

class TEnvelope {
 public:
  THeader Header;
  TDocument Document;
  TAttachments Attachments;

  THeader& GetHeader() { return Header; }
  TDocument& GetDocument() { return Document; }
  TAttachments& GetAttachments() { return Attachments; }
  void WriteXml(Node node) const;
};

// Entry name of the envelope inside a pack.
inline constexpr std::string_view kEnvelopeEntry = "envelope.xml";

// The document's UTF-8 text with every line ended by CR LF, as envelopes are stored.
Utf8String SerializeWithCrLf(const xml::Document& document);

// The text of node's first child named name; empty when there is none.
AnsiString ChildText(Node node, AnsiStringView name);
// Calls each for every child element of parent, in document order; other child nodes
// (comments, stray text) are not entries of anything.
void ForEachChildElement(Node parent, const std::function<void(Node)>& each);

// The octets of the file that an envelope names (8-bit text, relative to the current folder);
// a failure names the full path tried, since the envelope's name alone does not say where.
std::string ReadContentFile(const AnsiString& fileName);

// One pack while it is read or built: the envelope with the bytes of the document and the
// attachments. The archive a pack is read from or written to is never kept: it is an
// argument of the readers and the result of the writers.
class TPack {
 public:
  TPack();
  ~TPack();
  TPack(const TPack&) = delete;
  TPack& operator=(const TPack&) = delete;

  TEnvelope Envelope;

  THeader& GetHeader() { return Envelope.Header; }
  TDocument& GetDocument() { return Envelope.Document; }
  TAttachments& GetAttachments() { return Envelope.Attachments; }
  // Takes over the document as the main document; null leaves an empty one.
  void SetDocument(std::unique_ptr<TDocument> document);

  // Reads envelope.xml text into the envelope: bytes up to the first zero byte; encoding
  // from a byte-order mark or the declaration, UTF-8 otherwise. Parse errors propagate.
  void ParseEnvelope(std::string_view xmlText);
  // The envelope.xml text: UTF-8, every line ended with CR LF.
  Utf8String BuildEnvelopeXml() const;

  // Fills Content of the document and every attachment, from the entries of an archive
  // when one is given, else from the files their file_name names. The first failure
  // propagates.
  void LoadContents(TZipReader* entries);
  void LoadEnvelope(std::string_view xmlText, TZipReader* entries);
  // Reads the pack held in archive; failures are shown through ShowMessage, not raised, and
  // what was read before them stays.
  void ReadPack(std::string_view archive);
  // A new complete pack archive.
  std::string WritePack();
  // Adds one entry to archive; "envelope.xml" and "envelope.env" start a new archive.
  // Failures are shown through ShowMessage and the entry is left out.
  static void AddPackEntry(std::string& archive, const std::string& entryName,
                           std::string_view source);

  // Value of the first header parameter with this exact name, or empty.
  AnsiString GetParamValue(AnsiStringView name) const;
  // Appends parameter name with the text of node's child element source, or with source
  // itself when node is null; only when name and value are both non-empty.
  void AddParam(Node node, AnsiStringView name, AnsiStringView source);

 protected:
  // The pack layout: the envelope as "envelope.xml", then the document and attachments.
  // envelopeText is asked for the envelope once every document has its entry name.
  std::string WritePackWith(const std::function<std::string()>& envelopeText);
  // One document's entry; an envelope's name is never read as a document.
  static std::string ReadEntry(TZipReader& entries, const std::string& fileName);
  // Hands the text of the entry "envelope.xml" of archive, and a reader of its other
  // entries, to load; every failure is shown through ShowMessage and not raised.
  static void ReadFromArchive(
      std::string_view archive,
      const std::function<void(const std::string& envelopeText, TZipReader& entries)>& load);

 private:
  // Gives every document to be written an entry name that is neither empty nor the
  // envelope's and unique in the pack ignoring case (a later file whose name an earlier one
  // has takes a free one); a new name is recorded in its file_name and shown through
  // ShowMessage. A name with a control character fails.
  void NameEntries();
  static bool WriteInOneGo(std::string& archive,
                           const std::vector<std::pair<std::string, std::string_view>>& entries);
};

}  // namespace eolvestra
