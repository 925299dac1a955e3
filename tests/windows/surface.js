// surface.js MODE USER PASSWORD TAXNUMBER WORK_DIR DOC_ID
// Every method of both objects from JScript, against the sandbox named by the deployment
// settings. JScript cannot receive [out] parameters: the calls leave them out (the object
// supplies them) and the effects are checked instead; zakodiraj and odkodiraj return their
// result. MODE is http or https; DOC_ID is an unaccepted document of the user. Prints PASS/FAIL lines,
// "N passed, N failed" and a sentinel; the exit code is the number of failures.
var passed = 0, failed = 0, args = WScript.Arguments;
var mode = args(0), user = args(1), password = args(2), tax = args(3), work = args(4);
var docId = parseInt(args(5), 10);
var fso = new ActiveXObject("Scripting.FileSystemObject");

function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "PASS [js " : "FAIL [js ") + mode + "] " + name + (ok ? "" : " : " + detail));
}
function hex(n) { return "0x" + (n >>> 0).toString(16).toUpperCase(); }
function errText(e) { return "number=" + hex(e.number) + " description=" + e.description; }
// Runs a call that must succeed, then the condition.
function expect(name, call, condition) {
  try { var value = call(); check(name, condition ? condition(value) : true, "value=" + value); }
  catch (e) { check(name, false, errText(e)); }
}
// Runs a call that must fail with the automation error and a description starting so.
function expectError(name, call, start) {
  try { call(); check(name, false, "no error"); }
  catch (e) { check(name, (e.number >>> 0) == 0x8000FFFF && e.description.indexOf(start) == 0, errText(e)); }
}
function fileText(path) {
  if (!fso.FileExists(path) || fso.GetFile(path).Size == 0) return "";
  return fso.OpenTextFile(path).ReadAll();
}

var f = null, p = null;
try {
  f = new ActiveXObject("eOlvestraSOAP.eOlvestraFunc");
  p = new ActiveXObject("eOlvestraSOAP.eOlvestraPack");
  check("new ActiveXObject of both ProgIDs", true, "");
} catch (e) {
  check("new ActiveXObject of both ProgIDs", false, errText(e));
  WScript.Echo("SENTINEL-JS-END");
  WScript.Quit(100);
}

expect("useTest, useSSL", function () { f.useTest("1"); f.useSSL(mode == "https" ? "1" : "0"); });
expect("version, [out] left out", function () { f.version(); });
expect("login", function () { f.login(user, password); });
expect("getDocumentListUnaccepted", function () { f.getDocumentListUnaccepted(tax, ""); });
expect("receiveDocumentFN", function () {
  f.receiveDocumentFN(docId, work + "\\js-received.xml");
  return fileText(work + "\\js-received.xml") == fileText(work + "\\invoice.xml");
}, function (same) { return same; });
expect("receiveDocumentCommit", function () { f.receiveDocumentCommit(docId, true); });
expect("getDocumentList", function () { f.getDocumentList(tax, ""); });
expect("sendDocument", function () { f.sendDocument("<Invoice>js</Invoice>", "0"); });
expect("sendDocumentFN", function () { f.sendDocumentFN(work + "\\invoice.xml", "True"); });
expect("getMyRoles", function () { f.getMyRoles(); });
expect("getMyRolesByApp", function () { f.getMyRolesByApp("eOlvestra"); });
expect("getDocumentTypeAndFormat", function () { f.getDocumentTypeAndFormat("PEludm9pY2UvPg=="); });
expect("transformDocument", function () { f.transformDocument("PEludm9pY2UvPg==", "XML"); });
expect("transformDocumentByType", function () {
  f.transformDocumentByType("PEludm9pY2UvPg==", "Invoice", "XML", "XML");
});
expect("findELocations", function () { f.findELocations(""); });
expect("getELocationByELocationId", function () { f.getELocationByELocationId("C:SI" + tax); });
expect("isUserEDIEnabled", function () { f.isUserEDIEnabled(user, password, tax); });
expect("isCompanyEDIEnabled", function () { f.isCompanyEDIEnabled(tax); });
expect("checkGUID", function () { f.checkGUID("not-the-session"); });
expect("login again after checkGUID took the text as the session", function () {
  f.login(user, password);
});
expect("changePassword there and back", function () {
  f.changePassword(password, password + "-2");
  f.changePassword(password + "-2", password);
});
var text = "Ra\u010Dun \u017D \u20AC 1220,00";
expect("zakodiraj / odkodiraj return their result", function () {
  return f.odkodiraj(f.zakodiraj(text, "key"), "key");
}, function (back) { return back == text; });
expectError("an error: e.number 0x8000FFFF and the message", function () { f.useTest("yes"); },
            "'yes' is not a valid boolean value");
expectError("receiveDocumentFN of an unknown document", function () {
  f.receiveDocumentFN(999999, work + "\\js-never.xml");
}, "");

expectError("getHalcomPackFN before any Halcom pack", function () {
  p.getHalcomPackFN(work + "\\js-none.zip");
}, "");
expect("setEnvelopeFN, addDocumentFN, addAttachmentFN, getPackFN", function () {
  p.setEnvelopeFN(work + "\\envelope.xml");
  p.addDocumentFN(work + "\\invoice.xml");
  p.addAttachmentFN(work + "\\delivery-note.txt");
  p.getPackFN(work + "\\js-pack.zip");
  return fso.FileExists(work + "\\js-pack.zip");
}, function (written) { return written; });
expect("setPackFN, getPackFN", function () {
  p.setPackFN(work + "\\js-pack.zip");
  p.getPackFN(work + "\\js-pack-again.zip");
  return fso.GetFile(work + "\\js-pack-again.zip").Size;
}, function (size) { return size > 0; });
expect("setHalcomEnvelopeFN, getHalcomPackFN, setHalcomPackFN", function () {
  p.setHalcomEnvelopeFN(work + "\\halcom-envelope.xml", "", "", "");
  p.getHalcomPackFN(work + "\\js-halcom.zip");
  p.setHalcomPackFN(work + "\\js-halcom.zip");
  p.getHalcomPackFN(work + "\\js-halcom-again.zip");
  return fso.GetFile(work + "\\js-halcom-again.zip").Size;
}, function (size) { return size > 0; });
expect("setHalcomEnvelopeIclFN, getHalcomIclPackFN", function () {
  p.setHalcomEnvelopeIclFN(work + "\\halcom-envelope.xml", "", "", "");
  p.getHalcomIclPackFN(work + "\\js-icl.zip");
  return fso.GetFile(work + "\\js-icl.zip").Size;
}, function (size) { return size > 0; });

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Echo("SENTINEL-JS-END");
WScript.Quit(failed);
