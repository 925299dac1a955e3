' diagnostics.vbs USER PASSWORD VERSION
' The diagnostics object from VBScript, as a script learns why a call failed: a refused
' login (which itself succeeds), a connection that fails, a call that succeeds, the
' versions, and properties that cannot be set. The test host (EOLVESTRA_TEST_HOST) is the
' sandbox; nothing listens at the production host (EOLVESTRA_PRODUCTION_HOST). Prints
' PASS/FAIL lines, "N passed, N failed" and a sentinel; the exit code is the number of
' failures.
Option Explicit
Dim passed, failed, args, f, d, guid, r, number
passed = 0 : failed = 0
Set args = WScript.Arguments

Sub Check(name, ok, detail)
  If ok Then
    passed = passed + 1 : WScript.Echo "PASS [vbs] " & name
  Else
    failed = failed + 1 : WScript.Echo "FAIL [vbs] " & name & " : " & detail
  End If
End Sub

Function Seen(d)
  Seen = d.category & " | " & d.cause & " | " & d.httpStatus & " | " & d.faultCode
End Function

Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc")
Set d = CreateObject("eOlvestraSOAP.eOlvestraDiagnostics")
Check "before any call: none", d.category = "none" And d.cause = "" And d.httpStatus = 0, Seen(d)

f.login args(0), "not the password", guid
Check "a refused login: no error, an empty GUID, and a SOAP fault", _
      guid = "" And d.category = "soap-fault", Seen(d)
Check "  its cause, fault code and HTTP status", _
      Len(d.cause) > 0 And Len(d.faultCode) > 0 And d.httpStatus = 500, Seen(d)
f.login args(0), args(1), guid
Check "a login that succeeds: none again", guid <> "" And d.category = "none" And d.cause = "", Seen(d)

f.useTest "0"
On Error Resume Next
f.version r
number = Err.Number
On Error GoTo 0
Check "a refused connection: the automation error, and its kind", _
      number = &H8000FFFF And d.category = "connect" And d.httpStatus = 0, Seen(d)
Check "  its cause names the host", InStr(d.cause, "127.0.0.1") > 0, Seen(d)
Check "  reading it again reads the same", d.category = "connect", Seen(d)
f.useTest "1"

Check "version", d.version = args(2), d.version
Check "curlVersion and tlsVersion", Len(d.curlVersion) > 0 And InStr(d.tlsVersion, "Schannel") > 0, _
      d.curlVersion & " / " & d.tlsVersion
Check "libxml2Version and libzipVersion", Len(d.libxml2Version) > 0 And Len(d.libzipVersion) > 0, _
      d.libxml2Version & " / " & d.libzipVersion
Check "sourceRevision, the hosts and the namespace", Len(d.sourceRevision) > 0 And _
      Len(d.productionHost) > 0 And Len(d.testHost) > 0 And Len(d.serviceNamespace) > 0, ""

On Error Resume Next
d.category = "tls"
number = Err.Number
On Error GoTo 0
Check "read-only: setting a property fails", number <> 0 And d.category = "none", Hex(number)

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Echo "SENTINEL-VBS-END"
WScript.Quit failed
