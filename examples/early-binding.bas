Attribute VB_Name = "EarlyBinding"
' Early binding through the type library: Tools > References > eOlvestraSOAP Library, then
' the types, their methods and their help strings are in the Object Browser (F2) and the
' compiler checks every call. Import eOlvestraSOAP.bas too, for the settings.
Option Explicit

Sub SendInvoice()
    Dim f As eOlvestraFunc, p As eOlvestraPack
    Dim guid As String, id As String, version As String
    On Error GoTo Failed
    Set f = New eOlvestraFunc                 ' loads the DLL: its exports now resolve by name
    Set p = New eOlvestraPack
    If eolv_SetServiceHosts(0, StrPtr("test.example:8080")) <> 0 Then Err.Raise 5, , "bad host"

    f.version version
    f.login Environ("USERNAME"), InputBox("Password"), guid
    If guid = "" Then Exit Sub                ' the reason was shown as a message
    f.sendDocumentFN "C:\out\invoice.xml", "0", id
    Debug.Print "stored as document " & id & " (" & version & ")"
    p.setEnvelopeFN "C:\out\envelope.xml"     ' its relative file names: the current folder
    p.addAttachmentFN "C:\out\delivery-note.txt"
    p.getPackFN "C:\out\pack.zip"
    Exit Sub
Failed:
    MsgBox Err.Description, vbExclamation, "eOlvestraSOAP"   ' Err.Number is &H8000FFFF
End Sub
