// diagnostics.js USER
// The diagnostics object from JScript: a refused login, an unknown host (the name given as
// EOLVESTRA_PRODUCTION_HOST does not resolve) and the versions. Prints PASS/FAIL lines,
// "N passed, N failed" and a sentinel; the exit code is the number of failures.
var passed = 0, failed = 0, user = WScript.Arguments(0);

function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  WScript.Echo((ok ? "PASS [js] " : "FAIL [js] ") + name + (ok ? "" : " : " + detail));
}
function seen(d) {
  return d.category + " | " + d.cause + " | " + d.httpStatus + " | " + d.faultCode;
}

var f = new ActiveXObject("eOlvestraSOAP.eOlvestraFunc");
var d = new ActiveXObject("eOlvestraSOAP.eOlvestraDiagnostics");
f.login(user, "not the password");
check("a refused login: a SOAP fault with its cause", d.category == "soap-fault" &&
      d.cause.length > 0 && d.httpStatus == 500, seen(d));

f.useTest("0");
var threw = false;
try { f.version(); } catch (e) { threw = (e.number >>> 0) == 0x8000FFFF; }
check("an unknown host: thrown, and its kind", threw && d.category == "unknown-host", seen(d));
f.useTest("1");
check("after a call that succeeds: none", d.category == "none" && d.cause == "", seen(d));

check("the versions", d.version.length > 0 && d.tlsVersion.indexOf("Schannel") >= 0,
      d.version + " / " + d.tlsVersion);

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Echo("SENTINEL-JS-END");
WScript.Quit(failed);
