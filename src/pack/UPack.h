#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack/UMemoryStream.h"
#include "pack/UZipUtils.h"
#include "support/UXmlUtils.h"

// The envelope model of a pack and the pack itself. Every text is 8-bit in the process
// code page; Content streams hold octets. Object fields start null and are created by
// their accessor on first use; an accessor never returns null.
namespace eolvestra {

class TPhysicalAddress {
 public:
  std::string name;
  std::string address;
  std::string po_code;
  std::string po;
  std::string country;

  void WriteXml(Node node) const;
};

class TAddress {
 public:
  std::string e_address;
  std::string e_address1;
  std::string e_location;
  std::unique_ptr<TPhysicalAddress> physical_address;

  TPhysicalAddress& GetPhysicalAddress();
  void WriteXml(Node node);
};

class TParam {
 public:
  TParam() = default;
  TParam(std::string name, std::string value) : Name(std::move(name)), Value(std::move(value)) {}
  std::string Name;
  std::string Value;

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
  std::string external_id;
  std::string type;
  std::string format;
  std::string file_name;
  std::string raw_data;
  std::unique_ptr<TMemoryStream> Content;
  std::string description;
  std::string location;

  TMemoryStream& GetContent();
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
  std::string id;
  std::unique_ptr<TAddress> from;
  std::unique_ptr<TAddress> to;
  std::string subject;
  std::unique_ptr<TParams> params;
  std::string status;

  TAddress& GetFrom();
  TAddress& GetTo();
  TParams& GetParams();
  void WriteXml(Node node);
};

class TEnvelope {
 public:
  std::unique_ptr<THeader> Header;
  std::unique_ptr<TDocument> Document;
  std::unique_ptr<TAttachments> Attachments;

  THeader& GetHeader();
  TDocument& GetDocument();
  TAttachments& GetAttachments();
  void WriteXml(Node node);
};

// Entry name of the envelope inside a pack.
inline constexpr std::string_view kEnvelopeEntry = "envelope.xml";

// The document's UTF-8 text with every line ended by CR LF, as envelopes are stored.
std::string SerializeWithCrLf(const xml::Document& document);

// The text of node's first child named name; empty when there is none.
std::string ChildText(Node node, std::string_view name);
// Calls each for every child element of parent, in document order; other child nodes
// (comments, stray text) are not entries of anything.
void ForEachChildElement(Node parent, const std::function<void(Node)>& each);

// The octets of the file that an envelope names (8-bit text); a failure names it as given.
std::string ReadContentFile(const std::string& fileName);

// Reads content entries from a pack's archive, opening it on first use and only once.
class TPackEntryReader {
 public:
  explicit TPackEntryReader(const TMemoryStream* archive) : archive_(archive) {}
  std::unique_ptr<TMemoryStream> Extract(const std::string& fileName);

 private:
  const TMemoryStream* archive_;
  std::unique_ptr<TZipReader> reader_;
};

// One pack while it is read or built: the envelope, the bytes of the document and the
// attachments, and the stream that holds the pack's zip.
class TPack {
 public:
  TPack();
  ~TPack();
  TPack(const TPack&) = delete;
  TPack& operator=(const TPack&) = delete;

  std::unique_ptr<TEnvelope> Envelope;
  // While reading: the caller's stream, not owned. While writing: the archive being built,
  // owned by the pack until WritePack hands it over (then null).
  TMemoryStream* ArchiveStream = nullptr;

  THeader& GetHeader();
  TDocument& GetDocument();
  TAttachments& GetAttachments();
  void SetDocument(std::unique_ptr<TDocument> document);

  // Reads envelope.xml text into the envelope: bytes up to the first zero byte; encoding
  // from a byte-order mark or the declaration, UTF-8 otherwise. Parse errors propagate.
  void ParseEnvelope(std::string_view xmlText);
  // The envelope.xml text: UTF-8, every line ended with CR LF.
  std::string BuildEnvelopeXml();

  // Fills Content of the document and every attachment, from the archive or from the
  // files their file_name names. The first failure propagates.
  void LoadContents(bool fromArchive);
  void LoadEnvelope(std::string_view xmlText, bool fromArchive);
  // Reads the pack held in stream; failures are shown through ShowMessage, not raised, and
  // what was read before them stays.
  void ReadPack(TMemoryStream& stream);
  // A new complete pack archive, positioned at 0; the caller owns it.
  std::unique_ptr<TMemoryStream> WritePack();
  // Adds one entry to ArchiveStream; "envelope.xml" and "envelope.env" start a new archive.
  // Failures are shown through ShowMessage and the entry is left out.
  void AddPackEntry(const std::string& entryName, const TMemoryStream& source);

  // Value of the first header parameter with this exact name, or empty.
  std::string GetParamValue(std::string_view name);
  // Appends parameter name with the text of node's child element source, or with source
  // itself when node is null; only when name and value are both non-empty.
  void AddParam(Node node, std::string_view name, std::string_view source);

 protected:
  TEnvelope& GetEnvelope();
  // The pack layout: envelopeText as "envelope.xml", then the document and attachments.
  std::unique_ptr<TMemoryStream> WritePackWith(const std::string& envelopeText);
  // Hands the text of the entry "envelope.xml" of stream to load while ArchiveStream is
  // stream; every failure is shown through ShowMessage and not raised.
  void ReadFromArchive(TMemoryStream& stream,
                       const std::function<void(const std::string& envelopeText)>& load);

 private:
  bool WriteInOneGo(const std::vector<std::pair<std::string, const TMemoryStream*>>& entries);
  std::unique_ptr<TMemoryStream> ownedArchive_;
};

}  // namespace eolvestra
