Attribute VB_Name = "eOlvestraSOAP"
' The plain exports of eOlvestraSOAP.dll for VBA 7 (Office 2010 and later, 32-bit and
' 64-bit), one Declare each: import this module (File > Import File...) into a project.
' Strings go in as StrPtr(text), UTF-16 as the DLL takes them; 0 stands for no text (for
' eolv_SetServiceHosts: keep that host). Lib names the DLL without a folder: VBA finds it
' once an object of the library exists in the process (New eOlvestraFunc, CreateObject), or
' on the search path; write its full path there otherwise.
' (VBA 6, Office 2007 and older: no PtrSafe, and Long for each LongPtr.)
Option Explicit

' Objects: the plain exports hand out COM interface pointers; eolv_CreateObject the
' library interface's handles, which the eOlvestraFunc_ and eOlvestraPack_ functions take.
Public Declare PtrSafe Sub GetOlvestraFunc Lib "eOlvestraSOAP.dll" (ByRef obj As Object)
Public Declare PtrSafe Sub GetOlvestraPack Lib "eOlvestraSOAP.dll" (ByRef obj As Object)
Public Declare PtrSafe Function eolv_AddRef Lib "eOlvestraSOAP.dll" (ByVal obj As LongPtr) As Long
Public Declare PtrSafe Function eolv_Release Lib "eOlvestraSOAP.dll" (ByVal obj As LongPtr) As Long
Public Declare PtrSafe Function eolv_CreateObject Lib "eOlvestraSOAP.dll" _
    (ByVal progIdOrClsid As LongPtr, ByRef obj As LongPtr) As Long

' Strings handed out (ByRef ... As LongPtr) are the library's: read them with TakeText.
' Failures: the calling thread's error record, read once.
Public Declare PtrSafe Sub eolv_FreeString Lib "eOlvestraSOAP.dll" (ByVal text As LongPtr)
Public Declare PtrSafe Function eolv_GetErrorInfo Lib "eOlvestraSOAP.dll" _
    (ByRef description As LongPtr, ByRef source As LongPtr, ByRef iid As LongPtr) As Long
Public Declare PtrSafe Function eolv_GetFailureDetail Lib "eOlvestraSOAP.dll" _
    (ByRef category As Long, ByRef httpStatus As Long, ByRef faultCode As LongPtr, _
     ByRef cause As LongPtr) As Long
Public Declare PtrSafe Function eolv_FailureCategoryName Lib "eOlvestraSOAP.dll" _
    (ByVal category As Long) As LongPtr
Public Declare PtrSafe Function eolv_GetVersionInfo Lib "eOlvestraSOAP.dll" () As LongPtr

' The function object's methods; a VARIANT_BOOL goes as an Integer (True is -1).
Public Declare PtrSafe Function eOlvestraFunc_login Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal userName As LongPtr, ByVal password As LongPtr, _
     ByRef GUID As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_sendDocument Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal document As LongPtr, ByVal isArchived As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_sendDocumentFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal documentFN As LongPtr, ByVal isArchived As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_receiveDocumentFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal docId As Long, ByVal documentFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_changePassword Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal oldPassword As LongPtr, ByVal newPassword As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_receiveDocumentCommit Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal docId As Long, ByVal isArchived As Integer) As Long
Public Declare PtrSafe Function eOlvestraFunc_getMyRoles Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_getMyRolesByApp Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal applicationName As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_transformDocument Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal docB64Encoded As LongPtr, ByVal docFormatOut As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_transformDocumentByType Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal docB64Encoded As LongPtr, ByVal docType As LongPtr, _
     ByVal docFormatIn As LongPtr, ByVal docFormatOut As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_findELocations Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal filter As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_getELocationByELocationId Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal eLocationId As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_getDocumentList Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal taxNumber As LongPtr, ByVal filterXml As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_getDocumentTypeAndFormat Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal docB64Encoded As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_version Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_checkGUID Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal inStr As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_zakodiraj Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal inText As LongPtr, ByVal inPassword As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_odkodiraj Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal inText As LongPtr, ByVal inPassword As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_isUserEDIEnabled Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal userName As LongPtr, ByVal password As LongPtr, _
     ByVal TaxId As LongPtr, ByRef Result As Long) As Long
Public Declare PtrSafe Function eOlvestraFunc_isCompanyEDIEnabled Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal TaxId As LongPtr, ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_getDocumentListUnaccepted Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal taxNumber As LongPtr, ByVal filterXml As LongPtr, _
     ByRef Result As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_useSSL Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal isSecure As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraFunc_useTest Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal isTestEnv As LongPtr) As Long

' The pack object's methods.
Public Declare PtrSafe Function eOlvestraPack_setPackFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_setHalcomPackFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_getPackFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_getHalcomPackFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_addDocumentFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_addAttachmentFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_setEnvelopeFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal EnvelopeFN As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_setHalcomEnvelopeFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal EnvelopeFN As LongPtr, ByVal GUID As LongPtr, _
     ByVal IssuerTaxPrefix As LongPtr, ByVal RecipientTaxPrefix As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_setHalcomEnvelopeIclFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal EnvelopeFN As LongPtr, ByVal GUID As LongPtr, _
     ByVal IssuerTaxPrefix As LongPtr, ByVal RecipientTaxPrefix As LongPtr) As Long
Public Declare PtrSafe Function eOlvestraPack_getHalcomIclPackFN Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal packFN As LongPtr) As Long

' The interface description and late binding.
Public Declare PtrSafe Function eolv_GetLibraryInfo Lib "eOlvestraSOAP.dll" () As LongPtr
Public Declare PtrSafe Function eolv_GetInterfaceInfo Lib "eOlvestraSOAP.dll" _
    (ByVal kind As Long) As LongPtr
Public Declare PtrSafe Function eolv_GetObjectInterface Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr) As LongPtr
Public Declare PtrSafe Function eolv_GetMethodHelp Lib "eOlvestraSOAP.dll" _
    (ByVal kind As Long, ByVal dispid As Long) As LongPtr
Public Declare PtrSafe Sub eolv_VariantClear Lib "eOlvestraSOAP.dll" (ByVal v As LongPtr)
Public Declare PtrSafe Function eolv_GetIDsOfNames Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal methodName As LongPtr, ByRef dispid As Long) As Long
Public Declare PtrSafe Function eolv_Invoke Lib "eOlvestraSOAP.dll" _
    (ByVal obj As LongPtr, ByVal dispid As Long, ByVal args As LongPtr, ByVal argCount As Long, _
     ByVal argNames As LongPtr, ByVal result As LongPtr) As Long

' Settings of the process: 0 on success, a non-zero code when the value is refused;
' handlers are AddressOf a procedure of a standard module.
Public Declare PtrSafe Sub eolv_SetMessageHandler Lib "eOlvestraSOAP.dll" _
    (ByVal handler As LongPtr, ByVal context As LongPtr)
Public Declare PtrSafe Function eolv_SetCodePage Lib "eOlvestraSOAP.dll" _
    (ByVal codePage As LongPtr) As Long
Public Declare PtrSafe Function eolv_SetServiceHosts Lib "eOlvestraSOAP.dll" _
    (ByVal productionHost As LongPtr, ByVal testHost As LongPtr) As Long
Public Declare PtrSafe Function eolv_SetCABundle Lib "eOlvestraSOAP.dll" _
    (ByVal path As LongPtr) As Long
Public Declare PtrSafe Function eolv_SetTimeouts Lib "eOlvestraSOAP.dll" _
    (ByVal connectSeconds As Long, ByVal stallSeconds As Long) As Long
Public Declare PtrSafe Function eolv_SetTimeLimits Lib "eOlvestraSOAP.dll" _
    (ByVal connectSeconds As Double, ByVal stallSeconds As Double, _
     ByVal totalSeconds As Double) As Long
Public Declare PtrSafe Sub eolv_SetProgressHandler Lib "eOlvestraSOAP.dll" _
    (ByVal handler As LongPtr, ByVal context As LongPtr)
Public Declare PtrSafe Sub eolv_SetTraceHandler Lib "eOlvestraSOAP.dll" _
    (ByVal handler As LongPtr, ByVal context As LongPtr)
Public Declare PtrSafe Function eolv_SetTraceFile Lib "eOlvestraSOAP.dll" _
    (ByVal path As LongPtr) As Long
Public Declare PtrSafe Function eolv_SetTraceOptions Lib "eOlvestraSOAP.dll" _
    (ByVal flags As Long) As Long

' The translation tables.
Public Declare PtrSafe Function eolv_GetLocalisedText Lib "eOlvestraSOAP.dll" _
    (ByVal component As LongPtr, ByVal section As LongPtr, ByVal key As LongPtr, _
     ByVal language As Long, ByRef text As LongPtr) As Long

Private Declare PtrSafe Function lstrlenW Lib "kernel32" (ByVal text As LongPtr) As Long
Private Declare PtrSafe Sub CopyMemory Lib "kernel32" Alias "RtlMoveMemory" _
    (ByVal target As LongPtr, ByVal source As LongPtr, ByVal length As LongPtr)

' A string the library handed out, as a VBA String; the library's copy is freed.
Public Function TakeText(ByVal text As LongPtr) As String
    Dim length As Long
    If text = 0 Then Exit Function
    length = lstrlenW(text)
    TakeText = String$(length, vbNullChar)
    If length > 0 Then CopyMemory StrPtr(TakeText), text, 2 * length
    eolv_FreeString text
End Function
