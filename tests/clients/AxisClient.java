import eolvestra.generated.EOlvestraServiceLocator;
import eolvestra.generated.EOlvestra_SEI;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Base64;
import java.util.Hashtable;
import java.util.Random;
import org.apache.axis.AxisFault;
import org.apache.axis.MessageContext;
import org.apache.axis.attachments.OctetStream;
import org.apache.axis.client.Stub;
import org.apache.axis.transport.http.HTTPConstants;

// Every operation through the stub that WSDL2Java generated from the sandbox's WSDL, in one
// JVM. The document goes out as an attachment and must come back octet for octet.
public class AxisClient {
  private static int failures = 0;

  private static void check(boolean ok, String what) {
    if (!ok) {
      ++failures;
      System.err.println("FAILED: " + what);
    }
  }

  private static void expect(String got, String want, String what) {
    check(want.equals(got), what + ": got '" + got + "', expected '" + want + "'");
  }

  // A few MiB of arbitrary octets with line breaks, NULs and MIME-delimiter-like lines,
  // starting and ending with CR LF.
  private static byte[] document() {
    byte[] octets = new byte[3 * 1024 * 1024 + 7];
    new Random(20270102).nextBytes(octets);
    byte[] tricky = "\r\n\0\r\n------=_Part_0_1.2\r\nContent-Id: <x>\r\n\r\n--".getBytes(StandardCharsets.US_ASCII);
    for (int at = 0; at + tricky.length < octets.length; at += 65536) {
      System.arraycopy(tricky, 0, octets, at, tricky.length);
    }
    octets[octets.length - 2] = '\r';
    octets[octets.length - 1] = '\n';
    return octets;
  }

  public static void main(String[] args) throws Exception {
    EOlvestra_SEI port = new EOlvestraServiceLocator().getEOlvestra(new java.net.URL(args[0]));
    // Axis 1.4 under JavaMail 1.5 or later writes a Date header before a multipart body
    // that its Content-Length does not count, cutting off the body's end; a chunked
    // HTTP/1.1 request carries the whole body.
    Stub stub = (Stub) port;
    stub._setProperty(MessageContext.HTTP_TRANSPORT_VERSION, HTTPConstants.HEADER_PROTOCOL_V11);
    Hashtable<String, String> headers = new Hashtable<>();
    headers.put(HTTPConstants.HEADER_TRANSFER_ENCODING, HTTPConstants.HEADER_TRANSFER_ENCODING_CHUNKED);
    stub._setProperty(HTTPConstants.REQUEST_HEADERS, headers);

    String guid = port.login("demo", "demo");
    check(guid != null && guid.length() == 36, "login gives a session identifier: " + guid);
    check(port.version().startsWith("eolvestra-sandbox "), "version");
    expect(port.echo("a <b> & \u010d"), "a <b> & \u010d", "echo");

    byte[] document = document();
    expect(port.sendDocument(guid, false, new OctetStream(document)), "1", "sendDocument");
    byte[] received = port.receiveDocument(guid, 1).getBytes();
    check(Arrays.equals(received, document),
        "receiveDocument gives the octets sent (" + received.length + " of " + document.length + ")");
    check(port.getDocumentList(guid, "", "").contains("size=\"" + document.length + "\""),
        "getDocumentList names the document's size");
    check(port.getDocumentListUnaccepted(guid, "SI12345678", "").contains("id=\"1\""),
        "getDocumentListUnaccepted before the commit");
    expect(port.receiveDocumentCommit(guid, 1, true), "OK", "receiveDocumentCommit");
    check(!port.getDocumentListUnaccepted(guid, "", "").contains("id=\"1\""),
        "getDocumentListUnaccepted after the commit");

    check(port.getMyRoles(guid).contains("name=\"sender\""), "getMyRoles");
    check(port.getMyRolesByApp(guid, "eArhiv").contains("name=\"reader\""), "getMyRolesByApp");
    check(port.findELocations(guid, "Maribor").contains("C:SI87654321"), "findELocations");
    check(port.getELocationByELocationId(guid, "SI87654321").contains("Partner d.o.o."),
        "getELocationByELocationId");
    check(port.getPhysicalAddress(guid, "C:SI87654321").contains("Glavni trg 5"),
        "getPhysicalAddress");
    check(port.isUserEDIEnabled("demo", "demo", "SI12345678") == 1, "isUserEDIEnabled");
    expect(port.isCompanyEDIEnabled(guid, "C:SI11223344"), "false", "isCompanyEDIEnabled");

    String xml = Base64.getEncoder().encodeToString("<Invoice/>".getBytes(StandardCharsets.UTF_8));
    check(port.getDocumentTypeAndFormat(guid, xml).contains("<docType>Invoice</docType>"),
        "getDocumentTypeAndFormat");
    expect(port.transformDocument(guid, xml, "XML"), xml, "transformDocument");
    expect(port.transformDocumentByType(guid, xml, "Invoice", "XML", "XML"), xml,
        "transformDocumentByType");

    try {
      port.receiveDocument(guid, 99);
      check(false, "receiveDocument of a missing document fails");
    } catch (AxisFault fault) {
      expect(fault.getFaultString(), "Document 99 not found", "the fault's text");
    }
    expect(port.changePassword(guid, "demo", "changed"), "OK", "changePassword");
    check(port.login("demo", "changed").length() == 36, "login with the new password");

    if (failures > 0) System.exit(1);
    System.out.println("Axis client: every operation answered as expected");
  }
}
