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
    <message>
        <source>사용법: fetch-package [--lite] [-x|--connections N] [--limit-rate RATE]
                     [--public-key KEY | --unsigned] [--state FILE]
                     [-c|--continue | --start-over] [-q|--quiet | -v|--verbose]
                     [--no-peers | --share[=SECONDS] [--upload-limit RATE]]
                     FOLDER HOST[,HOST...]
       fetch-package --serve [--upload-limit RATE] [--lite] [--public-key KEY]
                     [--state FILE] [-q|--quiet | -v|--verbose] FOLDER HOST[,HOST...]
       fetch-package --help | --version
</source>
        <translation>Usage: fetch-package [--lite] [-x|--connections N] [--limit-rate RATE]
                     [--public-key KEY | --unsigned] [--state FILE]
                     [-c|--continue | --start-over] [-q|--quiet | -v|--verbose]
                     [--no-peers | --share[=SECONDS] [--upload-limit RATE]]
                     FOLDER HOST[,HOST...]
       fetch-package --serve [--upload-limit RATE] [--lite] [--public-key KEY]
                     [--state FILE] [-q|--quiet | -v|--verbose] FOLDER HOST[,HOST...]
       fetch-package --help | --version
</translation>
    </message>
    <message>
        <source>
프로그램의 엔진으로 패키지 전체를 받습니다: 서명된 설명 파일, 설치 프로그램과 모든 압축 파일
조각을 FOLDER/&lt;버전&gt;에 받고, 이전 실행이 남긴 부분은 이어서 받으며, 모든 파일을 공개된
SHA-256으로 확인합니다. 설치 프로그램은 시작하지 않습니다.

  FOLDER             이미 있는 다운로드 폴더
  HOST               host[:port] (일반 HTTP), http://host[:port] 또는 https://host[:port];
                     쉼표로 구분하여 여럿, 이 순서로 시도

옵션:
  --lite             라이트 설치 패키지 (/ZQ3InstallDownload/ 아래)
%s  -x N               --connections N과 같음
  --public-key KEY   빌드의 키 대신 이 minisign 공개 키 줄(쉼표로 구분)로 설명 파일을 확인
  --unsigned         패키지를 확인하지 않고 받음 (허용하는 빌드에서만)
  --state FILE       확인된 가장 새로운 서명 시각을 프로그램의 상태 파일 대신 FILE에 보관
  --serve            서명된 설명 파일만 받아 FOLDER/&lt;버전&gt;에 있는 패키지를 확인하고, 멈출
                     때까지 이 네트워크의 PC와 공유 (사설, 링크 로컬, 루프백 주소만)
  --upload-limit RATE  --serve 또는 --share와 함께: 모두 합쳐 초당 최대 RATE 바이트를 보냄
  --no-peers         이 네트워크의 PC에서 받지 않음 (기본: 서명된 설명 파일이 피어 설명을
                     가리키면 먼저 가까운 PC에서 받고, 나머지는 호스트에서 받음)
  --share[=SECONDS]  받는 동안 이 네트워크의 PC에 조각을 주고, 완료 후 SECONDS초 동안
                     (0 또는 생략: 멈출 때까지) 패키지를 공유
  -c, --continue     이전 실행이 남긴 부분을 이어서 받음 (기본)
  --start-over       이전 실행이 버전 폴더에 남긴 것을 지움
  -q, --quiet        실패한 실행을 끝내는 메시지 외에는 stderr에 쓰지 않음
  -v, --verbose      모든 요청의 전송 기록을 stderr에 씀
  -h, --help         이 도움말을 보이고 끝냄
  -V, --version      버전을 보이고 끝냄

메시지와 진행 상황은 stderr로 나가며, 한국어 시스템(LANGUAGE, LC_ALL, LC_MESSAGES, LANG)에서는
한국어로, 그 밖에는 영어로 나옵니다. 터미널에서는 한 줄에 남은 시간, 진행 막대, 속도와
파일을 보이고, 그 밖에는 재시도 전 대기마다 한 줄과 30초마다 같은 수치를 씁니다. 완료된
실행은 stderr에 &quot;complete: SIZE fetched in TIME, RATE&quot;(이번 실행이 받은 것; 이전 실행이
남긴 것이 있으면 뒤에 &quot;; SIZE were already there&quot;)로 끝나고 stdout에 버전 폴더의 경로를
씁니다. SIGINT 또는 SIGTERM은 실행을 멈추고 받은 것을 남깁니다.
가까운 PC에서 받은 것이 있으면 요약에 &quot;; from this network: SIZE of SIZE&quot;가 붙습니다.
--serve와 --share에서는 stderr에 몇 대의 PC에 무엇을 보냈는지 쓰고, SIGINT 또는 SIGTERM이
공유를 끝냅니다 (종료 상태 0).

종료 상태: 0 모든 파일이 완전하고 확인됨, 1 실행 실패, 2 중지됨,
64 사용법 오류 (알 수 없는 옵션, 잘못된 값, FOLDER 없음).
</source>
        <translation>
Fetches a whole package with the program&apos;s own engine: the signed description file,
the installer and every archive part into FOLDER/&lt;version&gt;, continuing what an
earlier run left and checking every file against its published SHA-256. No installer
is started.

  FOLDER             an existing download folder
  HOST               host[:port] (plain HTTP), http://host[:port] or https://host[:port];
                     several separated by commas, tried in this order

Options:
  --lite             the Lite Install package (below /ZQ3InstallDownload/)
%s  -x N               the same as --connections N
  --public-key KEY   verify the description with these minisign public key lines
                     (separated by commas) instead of the build&apos;s
  --unsigned         take the package unchecked (only in a build that allows it)
  --state FILE       keep the newest accepted signing times in FILE instead of the
                     program&apos;s own state file
  --serve            fetch only the signed description, check the package already in
                     FOLDER/&lt;version&gt; against it and share it with PCs on this network
                     (private, link-local and loopback addresses only) until stopped
  --upload-limit RATE  with --serve or --share: send at most RATE bytes per second in all
  --no-peers         take nothing from PCs on this network (by default, when the signed
                     description names a peer description, what PCs nearby have comes
                     from them first and the rest from the hosts)
  --share[=SECONDS]  give pieces to PCs on this network while fetching, and share the
                     package for SECONDS once complete (0 or none: until stopped)
  -c, --continue     continue what an earlier run left (the default)
  --start-over       delete what an earlier run left in the version folder
  -q, --quiet        write nothing to stderr but the message that ends a failed run
  -v, --verbose      write the transfer trace of every request to stderr
  -h, --help         show this help and exit
  -V, --version      show the version and exit

Messages and progress go to stderr, in Korean on a Korean system (LANGUAGE, LC_ALL,
LC_MESSAGES, LANG) and in English otherwise; on a terminal one line shows the time
left, the bar, the speed and the files, elsewhere one line per wait before a retry
and the same figures every 30 seconds. A complete run ends with &quot;complete: SIZE
fetched in TIME, RATE&quot; (what this run fetched; &quot;; SIZE were already there&quot; after
it for what an earlier run left) on stderr and the version folder&apos;s path on stdout.
SIGINT or SIGTERM stops the run and keeps what arrived. When PCs nearby gave any of it,
the summary adds &quot;; from this network: SIZE of SIZE&quot;.
With --serve and --share, stderr says what was sent to how many PCs, and SIGINT or
SIGTERM ends the sharing (exit status 0).

Exit status: 0 every file complete and verified, 1 the run failed, 2 stopped,
64 a usage error (an unknown option, a bad value, a missing FOLDER).
</translation>
    </message>
    <message>
        <source>  --connections N    호스트마다 한 번에 최대 N개 전송 (1부터 %d까지; 1: 하나씩
                     차례로; 기본 %d)
  --limit-rate RATE  모두 합쳐 초당 최대 RATE 바이트를 받음, 예: 500K 또는 2M
                     (K = 1024, M = 1024 * 1024); 기본은 제한 없음
</source>
        <translation>  --connections N    at most N transfers at once from each host (1 to %d; 1: one
                     after another; default %d)
  --limit-rate RATE  receive at most RATE bytes per second in all, such as 500K
                     or 2M (K = 1024, M = 1024 * 1024); default no limit
</translation>
    </message>
    <message>
        <source>%s의 값이 없습니다</source>
        <translation>missing value for %s</translation>
    </message>
    <message>
        <source>%2$s의 값 &apos;%1$s&apos;이(가) 올바르지 않습니다 (%3$s)</source>
        <translation>invalid value &apos;%1$s&apos; for %2$s (%3$s)</translation>
    </message>
    <message>
        <source>1부터 %d까지의 정수</source>
        <translation>a whole number from 1 to %d</translation>
    </message>
    <message>
        <source>초당 바이트 수, 예: 500K 또는 2M</source>
        <translation>bytes per second, such as 500K or 2M</translation>
    </message>
    <message>
        <source>minisign 공개 키 줄 (RW...), 쉼표로 구분</source>
        <translation>minisign public key lines (RW...), separated by commas</translation>
    </message>
    <message>
        <source>파일 이름</source>
        <translation>a file name</translation>
    </message>
    <message>
        <source>알 수 없는 옵션 &apos;%s&apos;</source>
        <translation>unknown option &apos;%s&apos;</translation>
    </message>
    <message>
        <source>--continue와 --start-over는 함께 쓸 수 없습니다</source>
        <translation>--continue and --start-over exclude each other</translation>
    </message>
    <message>
        <source>--quiet와 --verbose는 함께 쓸 수 없습니다</source>
        <translation>--quiet and --verbose exclude each other</translation>
    </message>
    <message>
        <source>--unsigned는 거부됩니다: 이 빌드는 모든 패키지를 확인합니다</source>
        <translation>--unsigned is refused: this build verifies every package</translation>
    </message>
    <message>
        <source>--unsigned와 --public-key는 함께 쓸 수 없습니다</source>
        <translation>--unsigned and --public-key exclude each other</translation>
    </message>
    <message>
        <source>--serve는 서명된 패키지만 공유합니다</source>
        <translation>--serve shares only a signed package</translation>
    </message>
    <message>
        <source>--serve와 --start-over는 함께 쓸 수 없습니다</source>
        <translation>--serve and --start-over exclude each other</translation>
    </message>
    <message>
        <source>--upload-limit에는 --serve 또는 --share가 필요합니다</source>
        <translation>--upload-limit needs --serve or --share</translation>
    </message>
    <message>
        <source>--share는 --no-peers나 --serve와 함께 쓸 수 없습니다</source>
        <translation>--share excludes --no-peers and --serve</translation>
    </message>
    <message>
        <source>초 단위의 정수</source>
        <translation>a whole number of seconds</translation>
    </message>
    <message>
        <source>FOLDER와 HOST가 필요합니다</source>
        <translation>FOLDER and HOST are required</translation>
    </message>
    <message>
        <source>예상하지 않은 인수 &apos;%s&apos;</source>
        <translation>unexpected argument &apos;%s&apos;</translation>
    </message>
    <message>
        <source>다운로드 폴더가 비어 있습니다</source>
        <translation>the download folder is empty</translation>
    </message>
    <message>
        <source>잘못된 호스트 목록 &apos;%s&apos; (host[:port], http://... 또는 https://..., 쉼표로 구분)</source>
        <translation>invalid host list &apos;%s&apos; (host[:port], http://... or https://..., separated by commas)</translation>
    </message>
    <message>
        <source>다운로드 폴더 &apos;%s&apos;이(가) 없습니다</source>
        <translation>the download folder &apos;%s&apos; does not exist</translation>
    </message>
    <message>
        <source>패키지를 확인하지 않습니다 (공개 키 없음)</source>
        <translation>packages are NOT verified (no public key)</translation>
    </message>
    <message>
        <source>중지되었습니다. 받은 것은 남아 있으니 다시 실행하면 이어서 받습니다</source>
        <translation>stopped; what arrived is kept, run again to continue</translation>
    </message>
    <message>
        <source>실패했습니다</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>libcurl을 준비하지 못했습니다</source>
        <translation>libcurl could not be set up</translation>
    </message>
    <message>
        <source>이 네트워크의 PC와 다운로드 공유</source>
        <translation>Share the download with PCs on this network</translation>
    </message>
    <message>
        <source>이 네트워크에서 받음: %1$s / %2$s</source>
        <translation>from this network: %1$s of %2$s</translation>
    </message>
    <message>
        <source>PC 1대에 %s 보냄</source>
        <translation>sent %s to 1 PC</translation>
    </message>
    <message>
        <source>PC %2$d대에 %1$s 보냄</source>
        <translation>sent %1$s to %2$d PCs</translation>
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
