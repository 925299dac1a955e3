/*
 * Writes the service's WSDL as text, walking the contract's operation table once for each section,
 * so that schema, messages, port types and bindings describe the same operations. BuildWsdl joins
 * the sections in that order and ends with the service. The sections refer to each other by name:
 * MessageName gives the message names to both Messages and PortType, and kPorts holds the names
 * that link a port to its binding and port type. Changing how a name is formed in one section
 * therefore means changing it wherever it is referred to.
 */
#include "Wsdl.h"

#include "Contract.h"
#include "SoapMessage.h"

namespace eolvestra::sandbox {
namespace {

// Text leaves the switch for the shared return, which also gives any value without a case a string
// type.
const char* XsdType(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "xsd:int";
    case ValueType::Boolean:
      return "xsd:boolean";
    case ValueType::Text:
      break;
  }
  return "xsd:string";
}

// The children are finished XML from Member and go in unescaped. An empty text gives an empty
// sequence, so an operation without parameters still has its wrapper element.
std::string ElementDecl(std::string_view name, std::string_view children) {
  return "   <xsd:element name=\"" + std::string(name) + "\">\n    <xsd:complexType>\n" +
         (children.empty()
              ? std::string("     <xsd:sequence/>\n")
              : "     <xsd:sequence>\n" + std::string(children) + "     </xsd:sequence>\n") +
         "    </xsd:complexType>\n   </xsd:element>\n";
}

// Only text may be nil; an integer or a boolean is declared without that allowance.
std::string Member(std::string_view name, ValueType type) {
  return "      <xsd:element name=\"" + std::string(name) + "\" type=\"" + XsdType(type) + "\"" +
         (type == ValueType::Text ? " nillable=\"true\"" : "") + "/>\n";
}

// Each operation gives two wrapper elements. One named ping would give "ping" with its parameters
// and "pingResponse" with a single member "pingReturn".
std::string Schema(std::string_view ns) {
  std::string xml = "  <xsd:schema elementFormDefault=\"qualified\" targetNamespace=\"" +
                    XmlEscape(ns, true) + "\">\n";
  for (const Operation& op : Operations()) {
    std::string members;
    for (const Parameter& p : op.parameters) members += Member(p.name, p.type);
    xml += ElementDecl(op.name, members);
    std::string name(op.name);
    // An answer with a document holds only the element that refers to it, which the
    // MIME binding describes as a part of its own.
    xml += ElementDecl(name + "Response", op.attachment == Attachment::Answer
                                              ? std::string()
                                              : Member(name + "Return", op.result));
  }
  return xml + "  </xsd:schema>\n";
}

// An operation's attachment is a single value, so at most one of its two messages carries a
// document.
bool Carries(const Operation& op, bool request) {
  return op.attachment == (request ? Attachment::Request : Attachment::Answer);
}

// Two descriptions of the one service. The MIME binding names the document as a part of
// its own, which is what generated stubs take and give. Toolkits without the MIME binding
// send every part of a message in the body, so their port's messages leave the document
// out: it travels as the MIME part beside the envelope all the same.
struct Port {
  const char* name;
  const char* portType;
  const char* binding;
  // Goes between the operation name and "Request" or "Response". For an operation send whose
  // request has the document, the plain port uses "sendPlainRequest" but shares "sendResponse".
  const char* messageSuffix;  // of the messages that differ: those with a document
  bool mime;
  const char* documentation;
};

constexpr Port kPorts[] = {
    {"EOlvestra", "EOlvestra_SEI", "EOlvestraSoapBinding", "", true,
     "The document of sendDocument and receiveDocument is a MIME part described by the WSDL "
     "1.1 MIME binding and referred to from the body with href=\"cid:...\"."},
    {"EOlvestraPlain", "EOlvestraPlain_SEI", "EOlvestraPlainSoapBinding", "Plain", false,
     "The same service for SOAP toolkits without the WSDL 1.1 MIME binding: sendDocument's "
     "document goes as the request's MIME part beside the envelope, receiveDocument's comes "
     "as the answer's."},
};

std::string MessageName(const Operation& op, bool request, const Port& port) {
  return std::string(op.name) + (Carries(op, request) ? port.messageSuffix : "") +
         (request ? "Request" : "Response");
}

// The element is looked up in the document's own namespace through the impl prefix. The optional
// second part has a type instead of an element, and BoundMessage refers to it by the same
// kDocumentPart name.
std::string Message(const std::string& name, std::string_view element, bool document) {
  std::string xml = " <wsdl:message name=\"" + name +
                    "\">\n  <wsdl:part name=\"parameters\" element=\"impl:" + std::string(element) +
                    "\"/>\n";
  if (document) {
    xml += "  <wsdl:part name=\"" + std::string(kDocumentPart) + "\" type=\"xsd:base64Binary\"/>\n";
  }
  return xml + " </wsdl:message>\n";
}

std::string Messages() {
  std::string xml;
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    // An operation with a document in its request gives three messages: request and response for
    // the MIME port, then the plain request. Writing the shared response again would define one
    // message name twice.
    for (const Port& port : kPorts) {
      for (bool request : {true, false}) {
        // Messages without a document are the same for both ports.
        if (!port.mime && !Carries(op, request)) continue;
        // The element name never takes the port's suffix, since both ports' messages use the same
        // schema elements.
        xml += Message(MessageName(op, request, port), request ? name : name + "Response",
                       port.mime && Carries(op, request));
      }
    }
  }
  return xml;
}

// Only the message reference differs between the ports. The names of the input and output stay
// "Request" and "Response" without a suffix, and Binding writes the same ones, so the two sections
// match.
std::string PortType(const Port& port) {
  std::string xml = " <wsdl:portType name=\"" + std::string(port.portType) + "\">\n";
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdl:documentation>" +
           XmlEscape(op.summary) +
           "</wsdl:documentation>\n   <wsdl:input message=\"impl:" + MessageName(op, true, port) +
           "\" name=\"" + name +
           "Request\"/>\n   <wsdl:output message=\"impl:" + MessageName(op, false, port) +
           "\" name=\"" + name + "Response\"/>\n  </wsdl:operation>\n";
  }
  return xml + " </wsdl:portType>\n";
}

// One side of an operation in the binding: a literal body, or the WSDL 1.1 MIME binding
// with the body first and the document second.
std::string BoundMessage(const char* side, const std::string& name, bool document) {
  std::string xml = "   <wsdl:" + std::string(side) + " name=\"" + name + "\">\n";
  if (!document) {
    xml += "    <wsdlsoap:body use=\"literal\"/>\n";
  } else {
    // Naming the parts keeps the body to "parameters". Without that list the body would stand for
    // every part of the message, the document included.
    xml +=
        "    <mime:multipartRelated>\n     <mime:part>\n"
        "      <wsdlsoap:body parts=\"parameters\" use=\"literal\"/>\n     </mime:part>\n"
        "     <mime:part>\n      <mime:content part=\"" +
        std::string(kDocumentPart) +
        "\" type=\"application/octet-stream\"/>\n     </mime:part>\n"
        "    </mime:multipartRelated>\n";
  }
  return xml + "   </wsdl:" + side + ">\n";
}

// The type attribute ties the binding to the port type of the same kPorts row. The MIME form is
// used only where the port has it and that side carries the document, so the plain port has
// literal bodies throughout.
std::string Binding(const Port& port) {
  std::string xml = " <wsdl:binding name=\"" + std::string(port.binding) +
                    "\" type=\"impl:" + port.portType +
                    "\">\n"
                    "  <wsdlsoap:binding style=\"document\" "
                    "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdlsoap:operation soapAction=\"" + name +
           "\"/>\n" + BoundMessage("input", name + "Request", port.mime && Carries(op, true)) +
           BoundMessage("output", name + "Response", port.mime && Carries(op, false)) +
           "  </wsdl:operation>\n";
  }
  return xml + " </wsdl:binding>\n";
}

// Both ports get the same address; a client picks one by its binding, not by its URL.
std::string Service(std::string_view location) {
  std::string xml = " <wsdl:service name=\"EOlvestraService\">\n";
  for (const Port& port : kPorts) {
    xml += "  <wsdl:port binding=\"impl:" + std::string(port.binding) + "\" name=\"" + port.name +
           "\">\n   <wsdl:documentation>" + XmlEscape(port.documentation) +
           "</wsdl:documentation>\n   <wsdlsoap:address location=\"" + XmlEscape(location, true) +
           "\"/>\n  </wsdl:port>\n";
  }
  return xml + " </wsdl:service>\n";
}

}  // namespace

std::string BuildWsdl(std::string_view serviceNamespace, std::string_view location) {
  // Escaped here for the two attributes below. Schema gets the raw namespace because it escapes it
  // itself; given this text, it would escape an ampersand twice.
  std::string ns = XmlEscape(serviceNamespace, true);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<wsdl:definitions targetNamespace=\"" +
      ns + "\" xmlns:impl=\"" + ns +
      "\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
      "xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n <wsdl:types>\n" +
      Schema(serviceNamespace) + " </wsdl:types>\n" + Messages();
  for (const Port& port : kPorts) xml += PortType(port);
  for (const Port& port : kPorts) xml += Binding(port);
  return xml + Service(location) + "</wsdl:definitions>\n";
}

}  // namespace eolvestra::sandbox
