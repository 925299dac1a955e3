"""Every operation through zeep from the sandbox's WSDL: the document goes out as the
request's MIME part beside the envelope and must come back octet for octet.

Usage: zeep_client.py SANDBOX
"""
import base64
import random
import subprocess
import sys
import uuid

import zeep
from zeep.transports import Transport
from zeep.wsdl.utils import etree_to_string


class AttachingTransport(Transport):
    """Sends the next request as multipart/related with `document` beside the envelope:
    zeep has no way of its own to send an attachment."""

    document = None

    def post_xml(self, address, envelope, headers):
        if self.document is None:
            return super().post_xml(address, envelope, headers)
        document, self.document = self.document, None
        boundary = "----=_Part_" + uuid.uuid4().hex
        root = "<%s>" % uuid.uuid4().hex
        body = b"".join([
            b"--%s\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Id: %s\r\n\r\n"
            % (boundary.encode(), root.encode()),
            etree_to_string(envelope),
            b"\r\n--%s\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Transfer-Encoding: binary\r\nContent-Id: <document>\r\n\r\n"
            % boundary.encode(),
            document,
            b"\r\n--%s--\r\n" % boundary.encode(),
        ])
        headers["Content-Type"] = 'multipart/related; type="text/xml"; start="%s"; boundary="%s"' % (
            root, boundary)
        return self.post(address, body, headers)


def received_document(answer):
    """The octets of receiveDocument's attachment. zeep 4.2's Attachment.content strips CR
    and LF from both ends of a binary part, so its undecoded part is read instead."""
    (attachment,) = answer.attachments
    return attachment._part.content


def document():
    """A few MiB of arbitrary octets with MIME-delimiter-like lines, CR LF at both ends."""
    octets = bytearray(random.Random(20270102).randbytes(3 * 1024 * 1024 + 7))
    tricky = b"\r\n\0\r\n------=_Part_0_1.2\r\nContent-Id: <x>\r\n\r\n--"
    for at in range(0, len(octets) - len(tricky), 65536):
        octets[at:at + len(tricky)] = tricky
    octets[-2:] = b"\r\n"
    return bytes(octets)


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def run(url, transport):
    client = zeep.Client(url + "?wsdl", transport=transport)
    service = client.bind("EOlvestraService", "EOlvestraPlain")

    guid = service.login("demo", "demo")
    check(len(guid) == 36, "login gives a session identifier: %r" % guid)
    check(service.version().startswith("eolvestra-sandbox "), "version")
    check(service.echo("a <b> & \u010d") == "a <b> & \u010d", "echo")

    octets = document()
    transport.document = octets
    number = service.sendDocument(guid, False)
    check(number == "1", "sendDocument gives the number 1: %r" % number)
    # The answer's body refers to the attachment with an element the schema leaves to
    # the MIME binding; zeep reads past it only when not strict.
    with client.settings(strict=False):
        answer = service.receiveDocument(guid, 1)
    received = received_document(answer)
    check(received == octets,
          "receiveDocument gives the octets sent (%d of %d)" % (len(received), len(octets)))
    check('size="%d"' % len(octets) in service.getDocumentList(guid, "", ""), "getDocumentList")
    check('id="1"' in service.getDocumentListUnaccepted(guid, "SI12345678", ""),
          "getDocumentListUnaccepted before the commit")
    check(service.receiveDocumentCommit(guid, 1, True) == "OK", "receiveDocumentCommit")
    check('id="1"' not in service.getDocumentListUnaccepted(guid, "", ""),
          "getDocumentListUnaccepted after the commit")

    check('name="sender"' in service.getMyRoles(guid), "getMyRoles")
    check('name="reader"' in service.getMyRolesByApp(guid, "eArhiv"), "getMyRolesByApp")
    check("C:SI87654321" in service.findELocations(guid, "Maribor"), "findELocations")
    check("Partner d.o.o." in service.getELocationByELocationId(guid, "SI87654321"),
          "getELocationByELocationId")
    check("Glavni trg 5" in service.getPhysicalAddress(guid, "C:SI87654321"),
          "getPhysicalAddress")
    check(service.isUserEDIEnabled("demo", "demo", "SI12345678") == 1, "isUserEDIEnabled")
    check(service.isCompanyEDIEnabled(guid, "C:SI11223344") == "false", "isCompanyEDIEnabled")

    xml = base64.b64encode(b"<Invoice/>").decode()
    check("<docType>Invoice</docType>" in service.getDocumentTypeAndFormat(guid, xml),
          "getDocumentTypeAndFormat")
    check(service.transformDocument(guid, xml, "XML") == xml, "transformDocument")
    check(service.transformDocumentByType(guid, xml, "Invoice", "XML", "XML") == xml,
          "transformDocumentByType")

    try:
        service.receiveDocument(guid, 99)
        check(False, "receiveDocument of a missing document fails")
    except zeep.exceptions.Fault as fault:
        check(fault.message == "Document 99 not found", "the fault's text: %r" % fault.message)
    check(service.changePassword(guid, "demo", "changed") == "OK", "changePassword")
    check(len(service.login("demo", "changed")) == 36, "login with the new password")


def main():
    sandbox = subprocess.Popen([sys.argv[1], "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                               text=True)
    transport = AttachingTransport()
    try:
        line = sandbox.stdout.readline()
        run("http://127.0.0.1:%s/EOlvestra" % line.rsplit(":", 1)[1].strip(), transport)
    finally:
        # A kept-alive connection would hold up the sandbox's stop until it times out.
        transport.session.close()
        sandbox.terminate()
        sandbox.wait(timeout=30)
    if failures:
        sys.exit(1)
    print("zeep client: every operation answered as expected")


if __name__ == "__main__":
    main()
