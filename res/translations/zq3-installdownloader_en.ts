<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>CSelectLangDlg</name>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>설치하려는 언어를 선택 하십시오.</source>
        <translation>Select the language to install.</translation>
    </message>
    <message>
        <source>ZQ3 엠블럼</source>
        <translation>ZQ3 emblem</translation>
    </message>
    <message>
        <source>다운로드 경로</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>다운로드 경로 찾아보기</source>
        <translation>Browse for the download folder</translation>
    </message>
    <message>
        <source>오류</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>다운로드 경로 :</source>
        <translation>Download folder:</translation>
    </message>
    <message>
        <source>설치 언어 선택</source>
        <translation>Select Setup Language</translation>
    </message>
    <message>
        <source>전체 설치</source>
        <translation>Full Install</translation>
    </message>
    <message>
        <source>전체 설치 (%1)</source>
        <translation>Full Install (%1)</translation>
    </message>
    <message>
        <source>라이트 설치</source>
        <translation>Lite Install</translation>
    </message>
    <message>
        <source>라이트 설치 (%1)</source>
        <translation>Lite Install (%1)</translation>
    </message>
    <message>
        <source>한국어</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>다운로드 폴더를 선택하십시오 :</source>
        <translation>Select the Download folder :</translation>
    </message>
    <message>
        <source>없음</source>
        <translation>off</translation>
    </message>
    <message>
        <source>속도 제한 :</source>
        <translation>Speed limit:</translation>
    </message>
    <message>
        <source>속도 제한</source>
        <translation>Speed limit</translation>
    </message>
    <message>
        <source>필요한 공간: %1, 남은 공간: %2</source>
        <translation>Needed: %1, free: %2</translation>
    </message>
    <message>
        <source>이 폴더는 아직 없습니다. 만드시겠습니까?</source>
        <translation>This folder does not exist yet. Make it?</translation>
    </message>
    <message>
        <source>폴더를 만들지 못했습니다:</source>
        <translation>The folder could not be made:</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>다운로드 중 파일 생성을 실패하였습니다. 프로그램을 종료 후 실행해 보시거나 재부팅 후 실행해 보시기 바랍니다.</source>
        <translation>A file could not be created during the download. Close the program and start it again, or restart the computer and try again.</translation>
    </message>
    <message>
        <source>파일 열기 실패</source>
        <translation>File Open Error</translation>
    </message>
    <message>
        <source>install 정보를 다운로드 실패 하였습니다.
인터넷 회선을 점검해 보시길 바랍니다.</source>
        <translation>The install information could not be downloaded.
Please check your internet connection.</translation>
    </message>
    <message>
        <source>파일다운로드 오류</source>
        <translation>File Download Error</translation>
    </message>
    <message>
        <source>install 정보를 읽지 못했습니다.
다시 실행파일을 다운 받은 후에 실행해 주시기 바랍니다. 불편을 드려 죄송합니다.</source>
        <translation>The install information could not be read.
Please download the program again and run the new copy. Sorry for the inconvenience.</translation>
    </message>
    <message>
        <source>Data.7z 파일을 다운로드 실패 하였습니다.
인터넷 회선을 점검해 보시길 바랍니다.</source>
        <translation>The Data.7z files could not be downloaded.
Please check your internet connection.</translation>
    </message>
    <message>
        <source>추가적인 다운로드가 필요 없는 전체 설치버젼을 다운로드 받습니다.</source>
        <translation>Downloads the complete installation; nothing more needs to be downloaded later.</translation>
    </message>
    <message>
        <source>전체 설치에 비해 해상도가 낮은 설치 버젼입니다.</source>
        <translation>An installation with lower resolution than Full Install.</translation>
    </message>
    <message>
        <source>다운로드 가능한 드라이브 경로가 아닙니다.</source>
        <translation>Downloads cannot be saved to this drive. Choose a folder on a local disk.</translation>
    </message>
    <message>
        <source>선택된 경로에 여유 공간이 부족 합니다.</source>
        <translation>There is not enough free space in the selected folder.</translation>
    </message>
    <message>
        <source>같은 파일이 존재 합니다. 이어서 계속 다운로드 하시겠습니까?</source>
        <translation>Files from an earlier download are already in this folder.
Continue that download, or start over and delete them?</translation>
    </message>
    <message>
        <source>install 정보의 서명 파일이 없습니다.
패키지를 확인할 수 없어 다운로드를 중단합니다.</source>
        <translation>The install information has no signature file.
The package cannot be verified, so the download stops.</translation>
    </message>
    <message>
        <source>install 정보의 서명이 올바르지 않습니다.
다른 키로 서명되었거나 install 정보가 변조되었습니다. 다운로드를 중단합니다.</source>
        <translation>The signature of the install information is not valid.
It was signed with another key, or the install information was altered. The download stops.</translation>
    </message>
    <message>
        <source>파일이 완전하지 않습니다 (예상보다 짧습니다):</source>
        <translation>The file is incomplete (shorter than expected):</translation>
    </message>
    <message>
        <source>파일이 변조되었거나 손상되었습니다 (해시가 다릅니다):</source>
        <translation>The file was altered or damaged (its hash differs):</translation>
    </message>
    <message>
        <source>install 정보에 이 파일의 해시가 없습니다. 다운로드를 중단합니다:</source>
        <translation>The install information has no hash for this file. The download stops:</translation>
    </message>
    <message>
        <source>패키지 검증 오류</source>
        <translation>Package Verification Error</translation>
    </message>
    <message>
        <source>설치 프로그램을 실행하지 못했습니다.
다운로드한 파일을 직접 실행해 주시기 바랍니다.</source>
        <translation>The installer could not be started.
Please run the downloaded file yourself.</translation>
    </message>
    <message>
        <source>이 폴더에는 다른 다운로더가 이미 다운로드하고 있습니다.
그 다운로드가 끝난 후에 다시 실행해 주시기 바랍니다:</source>
        <translation>Another downloader is already downloading into this folder.
Please start the program again when that download has finished:</translation>
    </message>
    <message>
        <source>install 정보 또는 그 서명 파일이 허용된 크기보다 큽니다.
패키지를 확인할 수 없어 다운로드를 중단합니다.</source>
        <translation>The install information or its signature file is larger than allowed.
The package cannot be verified, so the download stops.</translation>
    </message>
    <message>
        <source>install 정보의 서명에 서명 시각이 없습니다.
패키지를 확인할 수 없어 다운로드를 중단합니다.</source>
        <translation>The signature of the install information has no signing time.
The package cannot be verified, so the download stops.</translation>
    </message>
    <message>
        <source>install 정보가 이미 받은 것보다 오래 전에 서명되었습니다.
이전 버전으로 되돌리려는 시도일 수 있어 다운로드를 중단합니다.</source>
        <translation>The install information was signed earlier than the one already received.
This may be an attempt to go back to an older version, so the download stops.</translation>
    </message>
    <message>
        <source>install 정보의 서명이 너무 오래되었습니다.
최신 패키지를 확인할 수 없어 다운로드를 중단합니다.</source>
        <translation>The signature of the install information is too old.
The package cannot be confirmed as current, so the download stops.</translation>
    </message>
    <message>
        <source>install 정보에 이 파일의 크기가 없습니다. 다운로드를 중단합니다:</source>
        <translation>The install information has no size for this file. The download stops:</translation>
    </message>
    <message>
        <source>버전 폴더가 심볼릭 링크입니다. 링크를 따라 파일을 쓰지 않으므로 다운로드를 중단합니다:</source>
        <translation>The version folder is a symbolic link. Files are never written through a link, so the download stops:</translation>
    </message>
    <message>
        <source>설치 프로그램을 실행할 프로그램이 없습니다.
이 설치 프로그램은 Windows 프로그램이므로 실행하려면 Wine 같은 Windows 호환 계층이 필요합니다.</source>
        <translation>There is no program to run the installer.
The installer is a Windows program: it needs a Windows compatibility layer such as Wine.</translation>
    </message>
    <message>
        <source>폴더 열기</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>서명 시각 기록 파일을 읽거나 쓸 수 없어 다운로드를 중단합니다.
이 기록이 없으면 이전 버전의 패키지로 되돌리는 것을 막을 수 없습니다.
기록을 초기화하려면 아래 파일을 삭제한 후 다시 실행해 주시기 바랍니다:</source>
        <translation>The record of signing times cannot be read or written, so the download stops.
Without it, a return to an older package cannot be detected.
To reset the record, delete the file below and run the program again:</translation>
    </message>
    <message>
        <source>install 정보의 서명 시각이 이 컴퓨터의 시계보다 하루 이상 뒤입니다.
컴퓨터의 날짜와 시간을 확인해 주시기 바랍니다. 다운로드를 중단합니다 (서명 시각 &gt; 이 컴퓨터의 시각):</source>
        <translation>The description was signed more than a day later than this computer&apos;s clock shows.
Please check the date and time. The download stops (signing time &gt; this computer&apos;s time):</translation>
    </message>
    <message>
        <source>확인한 설치 파일을 실행용 폴더에 연결하지 못했습니다 (파일 시스템이 하드 링크를 지원하지 않을 수 있습니다).
확인하지 않은 파일을 실행하지 않도록 중단합니다:</source>
        <translation>The checked files could not be linked into a private folder to start the installer (the file system may not support hard links).
The program stops rather than start files it has not checked:</translation>
    </message>
    <message>
        <source>Wine이 설치 프로그램을 실행하지 못했습니다:</source>
        <translation>Wine could not run the installer:</translation>
    </message>
    <message>
        <source>Wine이 마지막으로 출력한 내용:</source>
        <translation>Wine&apos;s last output:</translation>
    </message>
    <message>
        <source>이 설치 프로그램은 32비트 Windows 프로그램이므로 32비트 Wine이 필요합니다.
다음 명령으로 설치한 후 다시 실행해 주시기 바랍니다:</source>
        <translation>This installer is a 32-bit Windows program and needs 32-bit Wine.
Install it with these commands, then run the program again:</translation>
    </message>
    <message>
        <source>Wine 설정을 확인하거나 설치 프로그램을 직접 실행해 주시기 바랍니다.</source>
        <translation>Check Wine&apos;s set-up, or start the installer yourself.</translation>
    </message>
    <message>
        <source>폴더를 열지 못했습니다. 파일 관리자에서 직접 열어 주시기 바랍니다:</source>
        <translation>The folder could not be opened. Please open it in a file manager:</translation>
    </message>
    <message>
        <source>다운로드 폴더가 실행 중에 바뀌었거나 삭제되었습니다:</source>
        <translation>The download folder was changed or removed while the program ran:</translation>
    </message>
    <message>
        <source>다운로드 폴더의 여유 공간이 부족하여 설치 파일을 받을 수 없습니다 (필요한 공간 &gt; 남은 공간):</source>
        <translation>There is not enough free space in the download folder for the installation files (space needed &gt; space left):</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>다운로드 폴더가 있는 디스크에 남은 공간이 없어 파일을 저장하지 못했습니다.
공간을 확보한 후 다시 실행하면 받은 부분부터 이어서 받습니다:</source>
        <translation>The disk of the download folder is full, so the file could not be saved.
Free some space and start again; the download continues where it stopped:</translation>
    </message>
    <message>
        <source>일시 정지</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>재개</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>받을 파일의 이름에 파일이 아닌 항목(폴더, 링크, 파이프 등)이 있어 파일을 저장할 수 없습니다.
이 항목을 지우거나 다른 곳으로 옮긴 후 다시 실행해 주시기 바랍니다:</source>
        <translation>Something that is not a file (a folder, a link, a pipe) has the name of a file to download, so the file cannot be saved.
Remove it or move it elsewhere, then start again:</translation>
    </message>
    <message>
        <source>서버의 설치 파일 묶음이 완전하지 않습니다. 설치 정보에 있는 파일이 서버에 없습니다.
잠시 후 다시 실행하시거나 배포처에 알려 주시기 바랍니다:</source>
        <translation>The package on the server is incomplete: a file its description lists is not there.
Please try again later or tell the publisher:</translation>
    </message>
    <message>
        <source>서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.
직접 운영하는 인증 기관의 서버라면 그 인증서 파일을 환경 변수 SSL_CERT_FILE 또는 CURL_CA_BUNDLE에 지정해 주시기 바랍니다:</source>
        <translation>The server&apos;s certificate is not trusted, so no connection was made.
If the server&apos;s certificate comes from your own certificate authority, name that authority&apos;s certificate file in the SSL_CERT_FILE or CURL_CA_BUNDLE environment variable:</translation>
    </message>
    <message>
        <source>서버의 install 정보를 사용할 수 없습니다. 배포처에 알려 주시기 바랍니다:</source>
        <translation>The package description on the server cannot be used. Please tell the publisher:</translation>
    </message>
    <message>
        <source>이 폴더의 패키지는 모두 받았습니다. 확인한 후 설치 프로그램을 시작하시겠습니까?</source>
        <translation>The package in this folder is complete. Check it and start the installer?</translation>
    </message>
    <message>
        <source>패키지 : %s, 버전 %d</source>
        <translation>Package : %s, version %d</translation>
    </message>
    <message>
        <source>한국어</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>다운로드 진행률</source>
        <translation>Download progress</translation>
    </message>
    <message>
        <source>속도 제한</source>
        <translation>Speed limit</translation>
    </message>
    <message>
        <source>없음</source>
        <translation>off</translation>
    </message>
    <message>
        <source>다운로드가 끝났습니다. 설치 프로그램을 시작합니다.</source>
        <translation>The download is complete. The installer is starting.</translation>
    </message>
    <message>
        <source>다운로드 속도 : %.1f MiB/s</source>
        <translation>Download Speed : %.1f MiB/s</translation>
    </message>
    <message>
        <source> (제한 %s MiB/s)</source>
        <translation> (limit %s MiB/s)</translation>
    </message>
    <message>
        <source>%lld시간 %lld분 남음</source>
        <translation>%lld h %lld min left</translation>
    </message>
    <message>
        <source>%lld분 %lld초 남음</source>
        <translation>%lld min %lld sec left</translation>
    </message>
    <message>
        <source>%lld초 남음</source>
        <translation>%lld sec left</translation>
    </message>
    <message>
        <source>재시도 대기 중 %1$lld초 (%2$d/%3$d)</source>
        <translation>waiting %1$lld s before retry %2$d of %3$d</translation>
    </message>
    <message>
        <source>%s의 응답을 기다리는 중</source>
        <translation>waiting for %s to answer</translation>
    </message>
    <message>
        <source>일시 정지됨</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>다운로드를 다시 시작했습니다</source>
        <translation>Download resumed</translation>
    </message>
    <message>
        <source>파일 다운로드 : </source>
        <translation>File download : </translation>
    </message>
    <message>
        <source>%1$d/%2$d 완료</source>
        <translation>%1$d of %2$d done</translation>
    </message>
    <message>
        <source>, %d개 받는 중</source>
        <translation>, %d downloading</translation>
    </message>
    <message>
        <source>다운로드 실패</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>다운로드 중지됨</source>
        <translation>Download stopped</translation>
    </message>
    <message>
        <source>다운로드 완료!! 잠시 기다려 주십시오</source>
        <translation>Download success!! Please Wait</translation>
    </message>
    <message>
        <source>확인 중 : </source>
        <translation>Checking : </translation>
    </message>
    <message>
        <source>설치 프로그램을 시작하는 중 ...</source>
        <translation>Starting the installer ...</translation>
    </message>
    <message>
        <source>설치 프로그램이 시작되었습니다</source>
        <translation>The installer has started</translation>
    </message>
    <message>
        <source>설치 프로그램이 시작되지 않았습니다</source>
        <translation>The installer did not start</translation>
    </message>
    <message>
        <source>설치 프로그램을 실행하려면 Wine을 설치하십시오. 설치 프로그램 위치: </source>
        <translation>Install Wine to run the installer in </translation>
    </message>
</context>
<context>
    <name>WorkerMessageBox</name>
    <message>
        <source>계속 받기</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>처음부터 받기</source>
        <translation>Start over</translation>
    </message>
</context>
</TS>
