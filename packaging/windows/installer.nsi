; The per-user Windows installer of the Varkhold Launcher (makensis, Debian's nsis).
;
;   varkhold-launcher-<version>-windows-x86_64.exe            progress window; asks only whether to
;                                                             open the WebView2 runtime's page
;                                                             when it is missing
;   ... -- --install-mode passive                             progress window, no questions: what
;                                                             the launcher's own update hands over with
;   ... /S  (or -- --install-mode quiet)                      silent: no window at all
;   ... /NOSTART                                              install without starting it
;
; No administrator rights. The program goes side by side with earlier versions:
;   %LOCALAPPDATA%\Programs\Varkhold Launcher\versions\<version>\   each version's files
;                          (a version installed again goes to versions\<version>~<n>\)
;   ...\current        the folder name of the version in use, replaced in one move
;   ...\previous       the fall-back's folder name
;   Start menu\Programs\Varkhold Launcher.lnk  -> the current version's program
;   HKCU\...\Uninstall\com.varkhold.launcher   the Apps entry
; An update becomes current only once it has started (its page loaded and it wrote the start
; mark); until then the version that ran before stays current, so a kill at any moment leaves a
; launcher that works. The player's data (%LOCALAPPDATA%\<identifier>: settings, downloads,
; installed seasons) is never touched, except for one small file naming a version that had to be
; rolled back (the launcher's automatic updates skip it).
;
; Defined by scripts/package (makensis -D...): VK_VERSION, VK_PRODUCT_NAME, VK_COMPANY,
; VK_IDENTIFIER, VK_PAYLOAD (the folder holding varkhold-launcher.exe, WebView2Loader.dll and
; THIRD-PARTY-NOTICES.txt),
; VK_ICON, VK_OUTFILE; VK_TEST_HOOKS only for the tests' installers (see KillPoint and StartCheck),
; and VK_TEST_BRIDGE for those that carry varkhold-bridge.exe beside the program (the update cycle's
; test drives the installed launcher's commands through it).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
${StrStr}

!define VK_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${VK_IDENTIFIER}"
!define VK_WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define VK_WEBVIEW2_URL "https://developer.microsoft.com/microsoft-edge/webview2/"
!define VK_ROLLED_BACK_FILE "rolled-back-launcher-version"

Name "${VK_PRODUCT_NAME}"
OutFile "${VK_OUTFILE}"
Icon "${VK_ICON}"
UninstallIcon "${VK_ICON}"
InstallDir "$LOCALAPPDATA\Programs\${VK_PRODUCT_NAME}"
ShowInstDetails show
ShowUninstDetails show
AutoCloseWindow true
BrandingText "${VK_PRODUCT_NAME} ${VK_VERSION}"
VIProductVersion "${VK_VERSION}.0"
VIAddVersionKey "ProductName" "${VK_PRODUCT_NAME}"
VIAddVersionKey "FileDescription" "${VK_PRODUCT_NAME} installer"
VIAddVersionKey "CompanyName" "${VK_COMPANY}"
VIAddVersionKey "FileVersion" "${VK_VERSION}"
VIAddVersionKey "ProductVersion" "${VK_VERSION}"
VIAddVersionKey "LegalCopyright" "${VK_COMPANY}"

Page instfiles
UninstPage instfiles

!ifdef VK_SIGN_COMMAND
  !uninstfinalize '${VK_SIGN_COMMAND} "%1"' = 0
  !finalize '${VK_SIGN_COMMAND} "%1"' = 0
!endif

; Start: "yes" or "no"; Folder: this version's folder below versions\; PreviousFolder: the one
; "current" named before, or ""; PlayerData: the launcher's application data folder; Lock: the
; handle of the one-installation-at-a-time mutex.
Var Start
Var Passive  ; "yes" when the launcher handed over: progress shown, nothing asked
Var Folder
Var PreviousFolder
Var PlayerData
Var Lock

; ------------------------------------------------------------------------------------------------
; Test hooks, compiled into the tests' installers only.

; KillPoint NAME: with VARKHOLD_INSTALLER_TEST_KILL_AT=NAME the installer ends itself here, as a
; kill or a power cut at this point would: staged, placed, starting, switched or linked.
!macro KillPoint name
  !ifdef VK_TEST_HOOKS
    Push $0
    ReadEnvStr $0 VARKHOLD_INSTALLER_TEST_KILL_AT
    ${If} $0 == "${name}"
      System::Call 'kernel32::GetCurrentProcess() p .r0'
      System::Call 'kernel32::TerminateProcess(p r0, i 9)'
    ${EndIf}
    Pop $0
  !endif
!macroend

; ------------------------------------------------------------------------------------------------
; Small helpers

; MoveWithRetries FROM TO FLAGS: MoveFileExW, retried for up to ten seconds while it fails, since
; on players' machines an antivirus or an indexer opens a program just written (and the folder
; holding it) for a moment. Sets the error flag when it never succeeds.
!macro MoveWithRetries from to flags
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::MoveFileExW(w "${from}", w "${to}", i ${flags}) i .r0'
    ${If} $0 != 0
    ${OrIf} $1 >= 50
      ${Break}
    ${EndIf}
    Sleep 200
    IntOp $1 $1 + 1
  ${Loop}
  ClearErrors
  ${If} $0 == 0
    SetErrors
  ${EndIf}
  Pop $1
  Pop $0
!macroend

; WriteFileAtomically PATH TEXT: written beside PATH and moved onto it in one step. Sets the error
; flag when PATH could not be replaced (it then keeps what it held).
!macro WriteFileAtomically path text
  Push $0
  FileOpen $0 "${path}.writing" w
  FileWrite $0 "${text}"
  FileClose $0
  !insertmacro MoveWithRetries "${path}.writing" "${path}" 0x9  ; REPLACE_EXISTING | WRITE_THROUGH
  ${If} ${Errors}
    Delete "${path}.writing"
    SetErrors
  ${EndIf}
  Pop $0
!macroend

; FlushFile PATH: its contents to stable storage (FlushFileBuffers needs a handle open for writing).
!macro FlushFile path
  Push $0
  System::Call 'kernel32::CreateFileW(w "${path}", i 0x40000000, i 1, p 0, i 3, i 0x80, p 0) p .r0'  ; GENERIC_WRITE, share read, OPEN_EXISTING
  ${If} $0 != -1
    System::Call 'kernel32::FlushFileBuffers(p r0)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $0
!macroend

; ReadFirstLine PATH -> $R9 ("" when missing)
!macro ReadFirstLine path
  StrCpy $R9 ""
  ClearErrors
  FileOpen $R8 "${path}" r
  ${IfNot} ${Errors}
    FileRead $R8 $R9
    FileClose $R8
    ; without the line end
    ${Do}
      StrCpy $R7 $R9 1 -1
      ${If} $R7 == "$\n"
      ${OrIf} $R7 == "$\r"
        StrCpy $R9 $R9 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
!macroend

; The version of a folder name: "1.1.0~2" -> "1.1.0"; result in $R9.
!macro VersionOfFolder folder
  StrCpy $R9 "${folder}"
  StrCpy $R6 0
  ${Do}
    StrCpy $R7 $R9 1 $R6
    ${If} $R7 == ""
      ${Break}
    ${EndIf}
    ${If} $R7 == "~"
      StrCpy $R9 $R9 $R6
      ${Break}
    ${EndIf}
    IntOp $R6 $R6 + 1
  ${Loop}
!macroend

; Points the Start-menu entry and the Apps entry at a version folder.
!macro MakeEntries folder
  SetOutPath "$INSTDIR\versions\${folder}"
  CreateShortCut "$SMPROGRAMS\.${VK_PRODUCT_NAME}.lnk.new" "$INSTDIR\versions\${folder}\varkhold-launcher.exe" "" "$INSTDIR\versions\${folder}\varkhold-launcher.exe" 0
  !insertmacro MoveWithRetries "$SMPROGRAMS\.${VK_PRODUCT_NAME}.lnk.new" "$SMPROGRAMS\${VK_PRODUCT_NAME}.lnk" 0x9
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "DisplayName" "${VK_PRODUCT_NAME}"
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "DisplayVersion" "${VK_VERSION}"
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "Publisher" "${VK_COMPANY}"
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\versions\${folder}\varkhold-launcher.exe,0"
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${VK_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${VK_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${VK_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${VK_UNINSTALL_KEY}" "EstimatedSize" $0
!macroend

; Whether the WebView2 runtime is installed (per machine or per user): $R9 is its version or "".
!macro FindWebView2
  StrCpy $R9 ""
  SetRegView 64
  ReadRegStr $R9 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${VK_WEBVIEW2_CLIENT}" "pv"
  ${If} $R9 == ""
  ${OrIf} $R9 == "0.0.0.0"
    ReadRegStr $R9 HKCU "Software\Microsoft\EdgeUpdate\Clients\${VK_WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $R9 == "0.0.0.0"
    StrCpy $R9 ""
  ${EndIf}
!macroend

; ------------------------------------------------------------------------------------------------

Function .onInit
  SetShellVarContext current
  StrCpy $Start "yes"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $Start "no"
  ${EndIf}
  ; The launcher's own update hands over with "-- --install-mode <mode>", as to the Linux
  ; installer: passive (or anything else) shows the progress and asks nothing, quiet shows
  ; nothing. The player is told what happened by the launcher that starts (or starts again).
  ${StrStr} $1 $0 "--install-mode quiet"
  ${If} $1 != ""
    SetSilent silent
  ${EndIf}
  ${StrStr} $1 $0 "--install-mode"
  ${If} $1 != ""
    StrCpy $Passive "yes"
  ${EndIf}
  StrCpy $PlayerData "$LOCALAPPDATA\${VK_IDENTIFIER}"
FunctionEnd

Section "Install"
  SetShellVarContext current
  SetDetailsPrint both
  Call WaitForHandover

  ; One installation at a time: a second installer waits for the first (a killed one releases the
  ; mutex as it dies).
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Local\${VK_IDENTIFIER}.installer") p .r0'
  StrCpy $Lock $0
  System::Call 'kernel32::WaitForSingleObject(p r0, i 300000) i .r1'
  ${If} $1 == 258  ; WAIT_TIMEOUT
    DetailPrint "Another installation of ${VK_PRODUCT_NAME} is still running."
    SetErrorLevel 1
    Abort "Another installation of ${VK_PRODUCT_NAME} is still running."
  ${EndIf}

  CreateDirectory "$INSTDIR\versions"
  ; What an earlier installation cut short left behind.
  RMDir /r "$INSTDIR\versions\.${VK_VERSION}.installing"
  !insertmacro ReadFirstLine "$INSTDIR\current"
  StrCpy $PreviousFolder $R9
  ${If} $PreviousFolder != ""
  ${AndIfNot} ${FileExists} "$INSTDIR\versions\$PreviousFolder\varkhold-launcher.exe"
    StrCpy $PreviousFolder ""
  ${EndIf}

  DetailPrint "Copying ${VK_PRODUCT_NAME} ${VK_VERSION}…"
  SetOutPath "$INSTDIR\versions\.${VK_VERSION}.installing"
  File "${VK_PAYLOAD}\varkhold-launcher.exe"
  File "${VK_PAYLOAD}\WebView2Loader.dll"
  File "${VK_PAYLOAD}\THIRD-PARTY-NOTICES.txt"
  !ifdef VK_TEST_BRIDGE
    File "${VK_PAYLOAD}\varkhold-bridge.exe"
  !endif
  SetOutPath "$INSTDIR"
  ; On disk before anything names them: a power cut after the switch must not leave "current"
  ; naming empty files.
  !insertmacro FlushFile "$INSTDIR\versions\.${VK_VERSION}.installing\varkhold-launcher.exe"
  !insertmacro FlushFile "$INSTDIR\versions\.${VK_VERSION}.installing\WebView2Loader.dll"
  !insertmacro KillPoint staged

  ; A version installed again goes into a folder of its own: the copy in use stays whole.
  StrCpy $Folder "${VK_VERSION}"
  StrCpy $0 1
  ${While} ${FileExists} "$INSTDIR\versions\$Folder\*.*"
    IntOp $0 $0 + 1
    StrCpy $Folder "${VK_VERSION}~$0"
  ${EndWhile}
  !insertmacro MoveWithRetries "$INSTDIR\versions\.${VK_VERSION}.installing" "$INSTDIR\versions\$Folder" 0x8  ; WRITE_THROUGH
  ${If} ${Errors}
    SetErrorLevel 1
    Abort "Could not move the program files into $INSTDIR\versions\$Folder."
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro KillPoint placed

  ; The WebView2 runtime: the launcher needs it to show its window.
  !insertmacro FindWebView2
  ${If} $R9 == ""
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed. Get it at ${VK_WEBVIEW2_URL}"
    ${IfNot} ${Silent}
    ${AndIf} $Passive != "yes"
      MessageBox MB_YESNO|MB_ICONEXCLAMATION "${VK_PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime to show its window, and it is not installed on this computer.$\n$\nOpen the page where Microsoft offers it (the $\"Evergreen Bootstrapper$\")?" /SD IDNO IDNO +2
        ExecShell "open" "${VK_WEBVIEW2_URL}"
    ${EndIf}
    ; Without the runtime the new version cannot start: it is installed, not started.
    StrCpy $Start "no"
    !ifdef VK_TEST_HOOKS
      ; Under Wine there is never a runtime; a test that names a start program checks the rest.
      ReadEnvStr $0 VARKHOLD_INSTALLER_TEST_START_PROGRAM
      ${If} $0 != ""
        StrCpy $Start "yes"
      ${EndIf}
    !endif
  ${EndIf}

  ; The first installation, or one not to be started: nothing to check it against.
  ${If} $Start == "no"
  ${OrIf} $PreviousFolder == ""
    Call MakeCurrent
    ${If} $Start == "no"
      Call PruneVersions
      DetailPrint "${VK_PRODUCT_NAME} ${VK_VERSION} is installed."
      Return
    ${EndIf}
  ${EndIf}

  Call StartCheck
  ${If} $0 != ""
    ; It started: only now may it become current, and older versions go.
    !insertmacro ReadFirstLine "$INSTDIR\current"
    ${If} $R9 != $Folder
      Call MakeCurrent
    ${EndIf}
    Call PruneVersions
    !insertmacro ReadFirstLine "$PlayerData\${VK_ROLLED_BACK_FILE}"
    ${If} $R9 == "${VK_VERSION}"
      Delete "$PlayerData\${VK_ROLLED_BACK_FILE}"
    ${EndIf}
    DetailPrint "${VK_PRODUCT_NAME} $0 started."
    Return
  ${EndIf}

  !insertmacro ReadFirstLine "$INSTDIR\current"
  ${If} $R9 == $Folder
    ; The first installation: there is no other version to go back to.
    DetailPrint "${VK_PRODUCT_NAME} ${VK_VERSION} did not start."
    SetErrorLevel 1
    Return
  ${EndIf}
  ; The version that ran before is still current: the one that failed goes away, and the
  ; launcher's automatic updates remember not to pick it again.
  RMDir /r "$INSTDIR\versions\$Folder"
  !insertmacro VersionOfFolder $PreviousFolder
  ${If} $R9 != "${VK_VERSION}"
    CreateDirectory "$PlayerData"
    !insertmacro WriteFileAtomically "$PlayerData\${VK_ROLLED_BACK_FILE}" "${VK_VERSION}$\r$\n"
  ${EndIf}
  Exec '"$INSTDIR\versions\$PreviousFolder\varkhold-launcher.exe"'
  DetailPrint "${VK_PRODUCT_NAME} ${VK_VERSION} did not start, so version $R9 is back in use."
  ${IfNot} ${Silent}
  ${AndIf} $Passive != "yes"
    MessageBox MB_OK|MB_ICONEXCLAMATION "${VK_PRODUCT_NAME} ${VK_VERSION} did not start, so version $R9 is back in use." /SD IDOK
  ${EndIf}
  SetErrorLevel 1
SectionEnd

; The new copy becomes current and the one before it the fall-back; then the entries follow.
Function MakeCurrent
  DetailPrint "Adding ${VK_PRODUCT_NAME} to the Start menu…"
  ; The fall-back first: a kill right after the switch must not leave the old version unnamed.
  ; (Another copy of the same version is no fall-back: the one named before stays.)
  !insertmacro VersionOfFolder $PreviousFolder
  ${If} $PreviousFolder != ""
  ${AndIf} $R9 != "${VK_VERSION}"
    !insertmacro WriteFileAtomically "$INSTDIR\previous" "$PreviousFolder$\r$\n"
    ${If} ${Errors}
      SetErrorLevel 1
      Abort "Could not note $PreviousFolder as the version to go back to ($INSTDIR\previous)."
    ${EndIf}
  ${EndIf}
  !insertmacro WriteFileAtomically "$INSTDIR\current" "$Folder$\r$\n"
  ${If} ${Errors}
    ; The version before stays current (and the new folder goes at the next installation):
    ; never report an installation that did not become current as done.
    SetErrorLevel 1
    Abort "Could not make ${VK_PRODUCT_NAME} ${VK_VERSION} the current version ($INSTDIR\current)."
  ${EndIf}
  !insertmacro KillPoint switched
  !insertmacro MakeEntries $Folder
  !insertmacro KillPoint linked
FunctionEnd

; Keeps the current version and the fall-back; removes every other version folder.
Function PruneVersions
  !insertmacro ReadFirstLine "$INSTDIR\current"
  StrCpy $1 $R9
  !insertmacro ReadFirstLine "$INSTDIR\previous"
  StrCpy $2 $R9
  FindFirst $3 $4 "$INSTDIR\versions\*"
  ${DoWhile} $4 != ""
    ${If} $4 != "."
    ${AndIf} $4 != ".."
    ${AndIf} $4 != $1
    ${AndIf} $4 != $2
      RMDir /r "$INSTDIR\versions\$4"
    ${EndIf}
    FindNext $3 $4
  ${Loop}
  FindClose $3
FunctionEnd

; The launcher that handed over (the launcher's own update) ends right after starting this
; installer: the new version must not start while its window is open. It names its start time too,
; so a process that later took over its number is not waited for.
Function WaitForHandover
  ReadEnvStr $0 VARKHOLD_HANDOVER_PID
  ReadEnvStr $1 VARKHOLD_HANDOVER_START
  ; Not handed on to the launcher this installer starts.
  System::Call 'kernel32::SetEnvironmentVariableW(w "VARKHOLD_HANDOVER_PID", p 0)'
  System::Call 'kernel32::SetEnvironmentVariableW(w "VARKHOLD_HANDOVER_START", p 0)'
  IntOp $2 $0 + 0
  ${If} $0 == ""
  ${OrIf} "$2" != "$0"
  ${OrIf} $2 <= 0
    Return
  ${EndIf}
  System::Call 'kernel32::OpenProcess(i 0x101000, i 0, i r2) p .r3'  ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
  ${If} $3 == 0
    Return  ; already gone
  ${EndIf}
  ${If} $1 != ""
    System::Call 'kernel32::GetProcessTimes(p r3, *l .r4, *l .r5, *l .r6, *l .r7) i .r8'
    ${If} $8 == 0
    ${OrIf} $4 != $1
      ; Another process has the number now.
      System::Call 'kernel32::CloseHandle(p r3)'
      Return
    ${EndIf}
  ${EndIf}
  DetailPrint "Waiting for ${VK_PRODUCT_NAME} to close…"
  System::Call 'kernel32::WaitForSingleObject(p r3, i 30000) i .r8'
  ${If} $8 == 258  ; WAIT_TIMEOUT
    DetailPrint "${VK_PRODUCT_NAME} (process $0) did not close within 30 seconds; installing beside it."
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r3)'
FunctionEnd

; Starts the new version with VARKHOLD_START_MARK naming a file and waits for the version it
; writes there once its page has loaded: $0 is that version, or "" when it did not start in time
; or ended without starting. Kept as a process handle, never a number, so the one stopped when
; it hangs can only be the one started here.
Function StartCheck
  DetailPrint "Starting ${VK_PRODUCT_NAME} ${VK_VERSION}…"
  GetTempFileName $5
  Delete $5
  System::Call 'kernel32::SetEnvironmentVariableW(w "VARKHOLD_START_MARK", w r5)'
  StrCpy $6 '"$INSTDIR\versions\$Folder\varkhold-launcher.exe"'
  !ifdef VK_TEST_HOOKS
    ; Under Wine the window cannot start (no WebView2 runtime): the tests name a command that
    ; plays the new launcher's part and is started the same way.
    ReadEnvStr $7 VARKHOLD_INSTALLER_TEST_START_PROGRAM
    ${If} $7 != ""
      StrCpy $6 '$7 "$INSTDIR\versions\$Folder"'
    ${EndIf}
  !endif
  System::Alloc 104  ; STARTUPINFOW, zero-filled
  Pop $1
  System::Call '*$1(i 104)'
  System::Alloc 24  ; PROCESS_INFORMATION
  Pop $2
  System::Call 'kernel32::CreateProcessW(p 0, w r6, p 0, p 0, i 0, i 0, p 0, w "$INSTDIR", p r1, p r2) i .r3'
  StrCpy $4 0
  ${If} $3 != 0
    System::Call '*$2(p .r4, p .r9)'
    System::Call 'kernel32::CloseHandle(p r9)'
  ${EndIf}
  System::Free $1
  System::Free $2
  System::Call 'kernel32::SetEnvironmentVariableW(w "VARKHOLD_START_MARK", p 0)'
  !insertmacro KillPoint starting

  StrCpy $8 60
  ReadEnvStr $7 VARKHOLD_INSTALLER_START_SECONDS
  ${If} $7 > 0
  ${AndIf} $7 <= 600
    StrCpy $8 $7
  ${EndIf}
  IntOp $8 $8 * 10
  StrCpy $0 ""
  ${DoWhile} $8 > 0
    !insertmacro ReadFirstLine $5
    ${If} $R9 != ""
    ${OrIf} $4 == 0
      StrCpy $0 $R9
      ${Break}
    ${EndIf}
    System::Call 'kernel32::WaitForSingleObject(p r4, i 100) i .r3'
    ${If} $3 == 0
      ; It ended: what it wrote just before is all there will be.
      !insertmacro ReadFirstLine $5
      StrCpy $0 $R9
      ${Break}
    ${EndIf}
    IntOp $8 $8 - 1
  ${Loop}
  ${If} $4 != 0
    ${If} $0 == ""
      ; Still running without having started: stopped, so that its folder can go.
      System::Call 'kernel32::TerminateProcess(p r4, i 1)'
      System::Call 'kernel32::WaitForSingleObject(p r4, i 10000)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r4)'
  ${EndIf}
  Delete $5
FunctionEnd

; ------------------------------------------------------------------------------------------------
; The uninstaller: removes the program, its entries and its folder; keeps the player's data
; (settings, downloads, installed seasons) unless run with /REMOVEPLAYERDATA.

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${VK_PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${VK_UNINSTALL_KEY}"
  RMDir /r "$INSTDIR\versions"
  Delete "$INSTDIR\current"
  Delete "$INSTDIR\previous"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEPLAYERDATA" $1
  ${IfNot} ${Errors}
    RMDir /r "$LOCALAPPDATA\${VK_IDENTIFIER}"
    DetailPrint "Removed the player's data in $LOCALAPPDATA\${VK_IDENTIFIER}."
  ${Else}
    DetailPrint "Kept the player's data in $LOCALAPPDATA\${VK_IDENTIFIER}."
  ${EndIf}
SectionEnd
