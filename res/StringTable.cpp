/*
 * Maps string ids to the program's texts and hands them out translated when a translator is set.
 * SourceText holds the Korean originals as literals. LoadResString passes the original to the
 * translator on first use and keeps the result in a map under the translator's generation and the
 * id, so later calls return the same pointer. SetStringTranslator starts a new generation and
 * leaves the older texts in place. One mutex guards the translator, the generation and the map, so
 * the functions may be called from several threads.
 */
#include "StringTable.h"

#include <map>
#include <mutex>
#include <utility>

// lupdate collects the texts marked here; the library itself stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace {

// The texts are written in Korean, the program's first language: a Korean system shows
// them as they are, every other language reads them through the English translation.
const char* SourceText(int id)
{
    // Each text must stand as a literal inside QT_TRANSLATE_NOOP, or lupdate will not collect it,
    // and the context written there must agree with kStringTableContext, which the lookup uses.
    // The returned pointers are to literals and need no lock.
    switch (id) {
    case IDS_FILE_CREATE_FAILED:
        // The source text is itself what the translator looks up, so a changed word, space or line
        // break needs its translation updated too. Adjacent literals join without a gap: the space
        // at the end of a piece is part of the text.
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "다운로드 중 파일 생성을 실패하였습니다. 프로그램을 종료 후 실행해 보시거나 재부팅 후 실행해 "
            "보시기 바랍니다.");
    case IDS_FILE_OPEN_FAILED:
        return QT_TRANSLATE_NOOP("StringTable", "파일 열기 실패");
    case IDS_INSTALL_INFO_DOWNLOAD_FAILED:
        // The \n is a line break shown to the user and belongs to the text being looked up.
        return QT_TRANSLATE_NOOP(
            "StringTable", "install 정보를 다운로드 실패 하였습니다.\n인터넷 회선을 점검해 보시길 바랍니다.");
    case IDS_FILE_DOWNLOAD_ERROR:
        return QT_TRANSLATE_NOOP("StringTable", "파일다운로드 오류");
    case IDS_INSTALL_INFO_READ_FAILED:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보를 읽지 못했습니다.\n다시 실행파일을 다운 받은 후에 실행해 주시기 바랍니다. "
            "불편을 드려 죄송합니다.");
    case IDS_DATA_DOWNLOAD_FAILED:
        return QT_TRANSLATE_NOOP(
            "StringTable", "Data.7z 파일을 다운로드 실패 하였습니다.\n인터넷 회선을 점검해 보시길 바랍니다.");
    // The package's size is not known before its description: the tips give no figure.
    case IDS_TIP_FULL_INSTALL:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "추가적인 다운로드가 필요 없는 전체 설치버젼을 다운로드 받습니다.");
    case IDS_TIP_LITE_INSTALL:
        return QT_TRANSLATE_NOOP("StringTable", "전체 설치에 비해 해상도가 낮은 설치 버젼입니다.");
    case IDS_NOT_DOWNLOADABLE_DRIVE:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 가능한 드라이브 경로가 아닙니다.");
    case IDS_NOT_ENOUGH_SPACE:
        return QT_TRANSLATE_NOOP("StringTable", "선택된 경로에 여유 공간이 부족 합니다.");
    case IDS_CONTINUE_DOWNLOAD:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "같은 파일이 존재 합니다. 이어서 계속 다운로드 하시겠습니까?");
    case IDS_SIGNATURE_MISSING:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보의 서명 파일이 없습니다.\n패키지를 확인할 수 없어 다운로드를 중단합니다.");
    case IDS_SIGNATURE_BAD:
        return QT_TRANSLATE_NOOP(
            "StringTable", "install 정보의 서명이 올바르지 않습니다.\n다른 키로 서명되었거나 install 정보가 "
                           "변조되었습니다. 다운로드를 중단합니다.");
    // A text that ends in a colon announces something the caller adds after it, here the file. It
    // has no placeholder, so it is not a format string.
    case IDS_FILE_INCOMPLETE:
        return QT_TRANSLATE_NOOP("StringTable", "파일이 완전하지 않습니다 (예상보다 짧습니다):");
    // Speaks of a hash that differs, while the text before speaks of a file that is too short.
    case IDS_FILE_ALTERED:
        return QT_TRANSLATE_NOOP("StringTable", "파일이 변조되었거나 손상되었습니다 (해시가 다릅니다):");
    case IDS_FILE_HASH_MISSING:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "install 정보에 이 파일의 해시가 없습니다. 다운로드를 중단합니다:");
    case IDS_VERIFICATION_ERROR:
        return QT_TRANSLATE_NOOP("StringTable", "패키지 검증 오류");
    case IDS_INSTALLER_OPEN_FAILED:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "설치 프로그램을 실행하지 못했습니다.\n다운로드한 파일을 직접 실행해 주시기 바랍니다.");
    case IDS_FOLDER_BUSY:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "이 폴더에는 다른 다운로더가 이미 다운로드하고 있습니다.\n그 다운로드가 끝난 후에 다시 실행해 "
            "주시기 바랍니다:");
    // Covers both the description and its signature file, so the wording names the two.
    case IDS_INSTALL_INFO_TOO_LARGE:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보 또는 그 서명 파일이 허용된 크기보다 큽니다.\n패키지를 확인할 수 없어 다운로드를 "
            "중단합니다.");
    // The signing time has a text for each way it can be refused: absent here, then earlier than
    // that of a package already received, too long ago, and a day or more ahead of this computer's
    // clock.
    case IDS_SIGNATURE_NO_TIMESTAMP:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보의 서명에 서명 시각이 없습니다.\n패키지를 확인할 수 없어 다운로드를 중단합니다.");
    case IDS_PACKAGE_ROLLBACK:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보가 이미 받은 것보다 오래 전에 서명되었습니다.\n이전 버전으로 되돌리려는 시도일 "
            "수 있어 다운로드를 중단합니다.");
    case IDS_PACKAGE_EXPIRED:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보의 서명이 너무 오래되었습니다.\n최신 패키지를 확인할 수 없어 다운로드를 "
            "중단합니다.");
    case IDS_FILE_SIZE_MISSING:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "install 정보에 이 파일의 크기가 없습니다. 다운로드를 중단합니다:");
    case IDS_VERSION_FOLDER_LINK:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "버전 폴더가 심볼릭 링크입니다. 링크를 따라 파일을 쓰지 않으므로 다운로드를 중단합니다:");
    case IDS_INSTALLER_NEEDS_WINE:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "설치 프로그램을 실행할 프로그램이 없습니다.\n이 설치 프로그램은 Windows 프로그램이므로 "
            "실행하려면 Wine 같은 Windows 호환 계층이 필요합니다.");
    case IDS_OPEN_FOLDER:
        return QT_TRANSLATE_NOOP("StringTable", "폴더 열기");
    // Tells the user to delete the file named below to reset the record, so what follows the colon
    // must be the path of the signing time record and nothing else.
    case IDS_SIGNING_TIMES_DAMAGED:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "서명 시각 기록 파일을 읽거나 쓸 수 없어 다운로드를 중단합니다.\n이 기록이 없으면 이전 버전의 "
            "패키지로 되돌리는 것을 막을 수 없습니다.\n기록을 초기화하려면 아래 파일을 삭제한 후 다시 "
            "실행해 주시기 바랍니다:");
    // The words in brackets fix the order of what follows: the signing time first, then this
    // computer's time.
    case IDS_SIGNATURE_FROM_FUTURE:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "install 정보의 서명 시각이 이 컴퓨터의 시계보다 하루 이상 뒤입니다.\n컴퓨터의 날짜와 시간을 "
            "확인해 주시기 바랍니다. 다운로드를 중단합니다 (서명 시각 > 이 컴퓨터의 시각):");
    // Names missing hard link support as a possible cause, the ability CanHardLinkAt probes for.
    case IDS_LAUNCH_FOLDER_FAILED:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "확인한 설치 파일을 실행용 폴더에 연결하지 못했습니다 (파일 시스템이 하드 링크를 지원하지 "
            "않을 수 있습니다).\n확인하지 않은 파일을 실행하지 않도록 중단합니다:");
    case IDS_WINE_FAILED:
        return QT_TRANSLATE_NOOP("StringTable", "Wine이 설치 프로그램을 실행하지 못했습니다:");
    case IDS_WINE_OUTPUT:
        return QT_TRANSLATE_NOOP("StringTable", "Wine이 마지막으로 출력한 내용:");
    // Announces a command, so the caller must add the one that installs 32-bit Wine after the
    // colon.
    case IDS_WINE32_MISSING:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "이 설치 프로그램은 32비트 Windows 프로그램이므로 32비트 Wine이 필요합니다.\n다음 명령으로 "
            "설치한 후 다시 실행해 주시기 바랍니다:");
    case IDS_WINE_FAILED_HINT:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "Wine 설정을 확인하거나 설치 프로그램을 직접 실행해 주시기 바랍니다.");
    case IDS_OPEN_FOLDER_FAILED:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "폴더를 열지 못했습니다. 파일 관리자에서 직접 열어 주시기 바랍니다:");
    case IDS_DOWNLOAD_FOLDER_CHANGED:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 폴더가 실행 중에 바뀌었거나 삭제되었습니다:");
    // As the brackets say, the space needed comes first and the space left second.
    case IDS_PACKAGE_NEEDS_SPACE:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "다운로드 폴더의 여유 공간이 부족하여 설치 파일을 받을 수 없습니다 (필요한 공간 > 남은 공간):");
    case IDS_CONFIRM:
        return QT_TRANSLATE_NOOP("StringTable", "확인");
    // Promises that the next run continues from the part received, which holds just as long as the
    // partial file is kept.
    case IDS_DISK_FULL:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 폴더가 있는 디스크에 남은 공간이 없어 파일을 "
                                                "저장하지 못했습니다.\n공간을 확보한 후 다시 "
                                                "실행하면 받은 부분부터 이어서 받습니다:");
    // The pause button's name, by what a press does.
    case IDS_PAUSE:
        return QT_TRANSLATE_NOOP("StringTable", "일시 정지");
    case IDS_RESUME:
        return QT_TRANSLATE_NOOP("StringTable", "재개");
    // Meant for an entry such as a folder, link or pipe under the name of a file to be fetched,
    // the case IsNotRegularFile recognises by its errno.
    case IDS_NOT_A_FILE:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "받을 파일의 이름에 파일이 아닌 항목(폴더, 링크, 파이프 등)이 있어 "
                                 "파일을 저장할 수 없습니다.\n이 항목을 지우거나 다른 곳으로 옮긴 후 "
                                 "다시 실행해 주시기 바랍니다:");
    // The options dialog's check box: this PC gives what it has to the others of its network.
    case IDS_SHARE_WITH_NETWORK:
        return QT_TRANSLATE_NOOP("StringTable", "이 네트워크의 PC와 다운로드 공유");
    // Bytes of the package that came from PCs nearby, of the package's size.
    case IDS_ST_FROM_NETWORK:
        // Both arguments are sizes already turned into text. The numbers let a translation put
        // them in another order without a change in the caller.
        return QT_TRANSLATE_NOOP("StringTable", "이 네트워크에서 받음: %1$s / %2$s");
    // What this PC gave to PCs nearby, to one and to several.
    case IDS_ST_SENT_TO_ONE_PC:
        return QT_TRANSLATE_NOOP("StringTable", "PC 1대에 %s 보냄");
    case IDS_ST_SENT_TO_PCS:
        // The size text is the first argument and the count the second, although Korean names the
        // count first: "1.5 GiB" and 3 read "PC 3대에 1.5 GiB 보냄".
        return QT_TRANSLATE_NOOP("StringTable", "PC %2$d대에 %1$s 보냄");
    case IDS_PACKAGE_INCOMPLETE:
        return QT_TRANSLATE_NOOP("StringTable", "서버의 설치 파일 묶음이 완전하지 않습니다. 설치 정보에 있는 "
                                                "파일이 서버에 없습니다.\n잠시 후 다시 실행하시거나 배포처에 "
                                                "알려 주시기 바랍니다:");
    // SSL_CERT_FILE and CURL_CA_BUNDLE are names the user has to type, so a translation must keep
    // them as they are.
    case IDS_HOST_NOT_TRUSTED:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.\n직접 "
                                 "운영하는 인증 기관의 서버라면 그 인증서 파일을 환경 변수 "
                                 "SSL_CERT_FILE 또는 CURL_CA_BUNDLE에 지정해 주시기 바랍니다:");
    case IDS_DESCRIPTION_REFUSED:
        return QT_TRANSLATE_NOOP("StringTable", "서버의 install 정보를 사용할 수 없습니다. 배포처에 알려 "
                                                "주시기 바랍니다:");
    case IDS_PACKAGE_COMPLETE:
        return QT_TRANSLATE_NOOP(
            "StringTable", "이 폴더의 패키지는 모두 받았습니다. 확인한 후 설치 프로그램을 시작하시겠습니까?");
    // The info line: the package's language and version.
    case IDS_PACKAGE_LINE:
        // Takes the language's name as text, then the version as an int.
        return QT_TRANSLATE_NOOP("StringTable", "패키지 : %s, 버전 %d");
    case IDS_LANGUAGE_KOREAN:
        // The Korean word for the language; PackageLanguageName gives "Korean".
        return QT_TRANSLATE_NOOP("StringTable", "한국어");
    // The main window's controls and its word on the desktop.
    case IDS_CLOSE:
        return QT_TRANSLATE_NOOP("StringTable", "닫기");
    case IDS_PROGRESS_NAME:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 진행률");
    case IDS_SPEED_LIMIT:
        return QT_TRANSLATE_NOOP("StringTable", "속도 제한");
    // Says "none", for a speed limit. The lookup sees just the context and the text, so another id
    // with the same Korean word would get the same translation.
    case IDS_LIMIT_OFF:
        return QT_TRANSLATE_NOOP("StringTable", "없음");
    case IDS_NOTICE_COMPLETE:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드가 끝났습니다. 설치 프로그램을 시작합니다.");
    // The speed line; a cap, the time left and the retry wait follow.
    case IDS_ST_SPEED:
        // Takes a double in MiB per second, so a rate in bytes must be divided first: 5242880
        // shows as 5.0.
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 속도 : %.1f MiB/s");
    case IDS_ST_LIMIT:
        // The leading space separates it from the speed it follows. The limit arrives as text, not
        // as a number.
        return QT_TRANSLATE_NOOP("StringTable", " (제한 %s MiB/s)");
    case IDS_ST_LEFT_HOURS:
        // The time left is split by the caller and passed as two long long values: 3900 seconds
        // are 1 and 5, "1시간 5분 남음". A plain int would not match %lld.
        return QT_TRANSLATE_NOOP("StringTable", "%lld시간 %lld분 남음");
    case IDS_ST_LEFT_MINUTES:
        // Minutes, then seconds, both long long: 125 seconds are 2 and 5.
        return QT_TRANSLATE_NOOP("StringTable", "%lld분 %lld초 남음");
    case IDS_ST_LEFT_SECONDS:
        return QT_TRANSLATE_NOOP("StringTable", "%lld초 남음");
    case IDS_ST_WAIT:
        // One long long and two ints, in this order: 10, 2 and 5 read "재시도 대기 중 10초 (2/5)".
        return QT_TRANSLATE_NOOP("StringTable", "재시도 대기 중 %1$lld초 (%2$d/%3$d)");
    case IDS_ST_PAUSED:
        return QT_TRANSLATE_NOOP("StringTable", "일시 정지됨");
    case IDS_ST_RESUMED:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드를 다시 시작했습니다");
    case IDS_ST_FILE_LABEL:
        // The trailing space is needed because more text follows on the same line.
        return QT_TRANSLATE_NOOP("StringTable", "파일 다운로드 : ");
    case IDS_ST_FILES_DONE:
        return QT_TRANSLATE_NOOP("StringTable", "%1$d/%2$d 완료");
    case IDS_ST_FILES_MOVING:
        // Starts with a comma because it continues the count of finished files: "3/10 완료, 2개 받는
        // 중".
        return QT_TRANSLATE_NOOP("StringTable", ", %d개 받는 중");
    case IDS_ST_FAILED:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 실패");
    case IDS_ST_STOPPED:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 중지됨");
    case IDS_ST_SUCCESS:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 완료!! 잠시 기다려 주십시오");
    case IDS_ST_CHECKING:
        return QT_TRANSLATE_NOOP("StringTable", "확인 중 : ");
    case IDS_ST_STARTING:
        return QT_TRANSLATE_NOOP("StringTable", "설치 프로그램을 시작하는 중 ...");
    case IDS_ST_STARTED:
        return QT_TRANSLATE_NOOP("StringTable", "설치 프로그램이 시작되었습니다");
    case IDS_ST_NOT_STARTED:
        return QT_TRANSLATE_NOOP("StringTable", "설치 프로그램이 시작되지 않았습니다");
    case IDS_ST_INSTALL_WINE:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "설치 프로그램을 실행하려면 Wine을 설치하십시오. 설치 프로그램 위치: ");
    case IDS_ST_AWAIT:
        return QT_TRANSLATE_NOOP("StringTable", "%s의 응답을 기다리는 중");
    // fetch-package's usage, help and errors.
    case IDS_FP_USAGE:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "사용법: fetch-package [--lite] [-x|--connections N] [--limit-rate RATE]\n"
            "                     [--public-key KEY | --unsigned] [--state FILE]\n"
            "                     [-c|--continue | --start-over] [-q|--quiet | -v|--verbose]\n"
            "                     [--no-peers | --share[=SECONDS] [--upload-limit RATE]]\n"
            "                     FOLDER HOST[,HOST...]\n"
            "       fetch-package --serve [--upload-limit RATE] [--lite] [--public-key KEY]\n"
            "                     [--state FILE] [-q|--quiet | -v|--verbose] FOLDER HOST[,HOST...]\n"
            "       fetch-package --help | --version\n");
    // The one placeholder takes the lines on connections and rate, which IDS_FP_LIMITS_HELP
    // supplies; they must end in a line break, since the -x line starts right behind them. As this
    // is a format string, a literal percent sign would have to be doubled. The exit statuses 0, 1,
    // 2 and 64, the 30-second interval and the defaults are written out as words, so they do not
    // follow a change in the program.
    case IDS_FP_HELP:
        return QT_TRANSLATE_NOOP(
            "StringTable",
            "\n"
            "프로그램의 엔진으로 패키지 전체를 받습니다: 서명된 설명 파일, 설치 프로그램과 모든 압축 파일\n"
            "조각을 FOLDER/<버전>에 받고, 이전 실행이 남긴 부분은 이어서 받으며, 모든 파일을 공개된\n"
            "SHA-256으로 확인합니다. 설치 프로그램은 시작하지 않습니다.\n"
            "\n"
            "  FOLDER             이미 있는 다운로드 폴더\n"
            "  HOST               host[:port] (일반 HTTP), http://host[:port] 또는 https://host[:port];\n"
            "                     쉼표로 구분하여 여럿, 이 순서로 시도\n"
            "\n"
            "옵션:\n"
            "  --lite             라이트 설치 패키지 (/ZQ3InstallDownload/ 아래)\n"
            "%s  -x N               --connections N과 같음\n"
            "  --public-key KEY   빌드의 키 대신 이 minisign 공개 키 줄(쉼표로 구분)로 설명 파일을 확인\n"
            "  --unsigned         패키지를 확인하지 않고 받음 (허용하는 빌드에서만)\n"
            "  --state FILE       확인된 가장 새로운 서명 시각을 프로그램의 상태 파일 대신 FILE에 보관\n"
            "  --serve            서명된 설명 파일만 받아 FOLDER/<버전>에 있는 패키지를 확인하고, 멈출\n"
            "                     때까지 이 네트워크의 PC와 공유 (사설, 링크 로컬, 루프백 주소만)\n"
            "  --upload-limit RATE  --serve 또는 --share와 함께: 모두 합쳐 초당 최대 RATE 바이트를 보냄\n"
            "  --no-peers         이 네트워크의 PC에서 받지 않음 (기본: 서명된 설명 파일이 피어 설명을\n"
            "                     가리키면 먼저 가까운 PC에서 받고, 나머지는 호스트에서 받음)\n"
            "  --share[=SECONDS]  받는 동안 이 네트워크의 PC에 조각을 주고, 완료 후 SECONDS초 동안\n"
            "                     (0 또는 생략: 멈출 때까지) 패키지를 공유\n"
            "  -c, --continue     이전 실행이 남긴 부분을 이어서 받음 (기본)\n"
            "  --start-over       이전 실행이 버전 폴더에 남긴 것을 지움\n"
            "  -q, --quiet        실패한 실행을 끝내는 메시지 외에는 stderr에 쓰지 않음\n"
            "  -v, --verbose      모든 요청의 전송 기록을 stderr에 씀\n"
            "  -h, --help         이 도움말을 보이고 끝냄\n"
            "  -V, --version      버전을 보이고 끝냄\n"
            "\n"
            "메시지와 진행 상황은 stderr로 나가며, 한국어 시스템(LANGUAGE, LC_ALL, LC_MESSAGES, LANG)에서는\n"
            "한국어로, 그 밖에는 영어로 나옵니다. 터미널에서는 한 줄에 남은 시간, 진행 막대, 속도와\n"
            "파일을 보이고, 그 밖에는 재시도 전 대기마다 한 줄과 30초마다 같은 수치를 씁니다. 완료된\n"
            "실행은 stderr에 \"complete: SIZE fetched in TIME, RATE\"(이번 실행이 받은 것; 이전 실행이\n"
            "남긴 것이 있으면 뒤에 \"; SIZE were already there\")로 끝나고 stdout에 버전 폴더의 경로를\n"
            "씁니다. SIGINT 또는 SIGTERM은 실행을 멈추고 받은 것을 남깁니다.\n"
            "가까운 PC에서 받은 것이 있으면 요약에 \"; from this network: SIZE of SIZE\"가 붙습니다.\n"
            "--serve와 --share에서는 stderr에 몇 대의 PC에 무엇을 보냈는지 쓰고, SIGINT 또는 SIGTERM이\n"
            "공유를 끝냅니다 (종료 상태 0).\n"
            "\n"
            "종료 상태: 0 모든 파일이 완전하고 확인됨, 1 실행 실패, 2 중지됨,\n"
            "64 사용법 오류 (알 수 없는 옵션, 잘못된 값, FOLDER 없음).\n");
    // Takes two ints, the highest number of connections and then the default. The K and M given
    // here are powers of 1024: 500K is 512000 bytes per second.
    case IDS_FP_LIMITS_HELP:
        return QT_TRANSLATE_NOOP(
            "StringTable", "  --connections N    호스트마다 한 번에 최대 N개 전송 (1부터 %d까지; 1: 하나씩\n"
                           "                     차례로; 기본 %d)\n"
                           "  --limit-rate RATE  모두 합쳐 초당 최대 RATE 바이트를 받음, 예: 500K 또는 2M\n"
                           "                     (K = 1024, M = 1024 * 1024); 기본은 제한 없음\n");
    case IDS_FP_MISSING_VALUE:
        return QT_TRANSLATE_NOOP("StringTable", "%s의 값이 없습니다");
    // The arguments are the value, the option and what was expected, while Korean names the option
    // first. The third is a phrase such as IDS_FP_RATE or IDS_FP_SECONDS. The particle is written
    // in both forms, 이(가), because the right one depends on how the value ends.
    case IDS_FP_BAD_VALUE:
        return QT_TRANSLATE_NOOP("StringTable", "%2$s의 값 '%1$s'이(가) 올바르지 않습니다 (%3$s)");
    // Has a number of its own to fill in, so it must be formatted before it goes into another
    // message as the expected form.
    case IDS_FP_WHOLE_NUMBER:
        return QT_TRANSLATE_NOOP("StringTable", "1부터 %d까지의 정수");
    case IDS_FP_RATE:
        return QT_TRANSLATE_NOOP("StringTable", "초당 바이트 수, 예: 500K 또는 2M");
    case IDS_FP_KEYS:
        return QT_TRANSLATE_NOOP("StringTable", "minisign 공개 키 줄 (RW...), 쉼표로 구분");
    case IDS_FP_FILE_NAME:
        return QT_TRANSLATE_NOOP("StringTable", "파일 이름");
    case IDS_FP_UNKNOWN_OPTION:
        return QT_TRANSLATE_NOOP("StringTable", "알 수 없는 옵션 '%s'");
    case IDS_FP_CONTINUE_START_OVER:
        return QT_TRANSLATE_NOOP("StringTable", "--continue와 --start-over는 함께 쓸 수 없습니다");
    case IDS_FP_QUIET_VERBOSE:
        return QT_TRANSLATE_NOOP("StringTable", "--quiet와 --verbose는 함께 쓸 수 없습니다");
    // Applies to a build that checks every package; the help mentions the same restriction on
    // --unsigned.
    case IDS_FP_UNSIGNED_REFUSED:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "--unsigned는 거부됩니다: 이 빌드는 모든 패키지를 확인합니다");
    case IDS_FP_UNSIGNED_KEY:
        return QT_TRANSLATE_NOOP("StringTable", "--unsigned와 --public-key는 함께 쓸 수 없습니다");
    case IDS_FP_SERVE_SIGNED:
        return QT_TRANSLATE_NOOP("StringTable", "--serve는 서명된 패키지만 공유합니다");
    case IDS_FP_SERVE_START_OVER:
        return QT_TRANSLATE_NOOP("StringTable", "--serve와 --start-over는 함께 쓸 수 없습니다");
    // Either --serve or --share satisfies it, since both send to other PCs.
    case IDS_FP_UPLOAD_NEEDS_SERVE:
        return QT_TRANSLATE_NOOP("StringTable", "--upload-limit에는 --serve 또는 --share가 필요합니다");
    case IDS_FP_SHARE_ALONE:
        return QT_TRANSLATE_NOOP("StringTable", "--share는 --no-peers나 --serve와 함께 쓸 수 없습니다");
    case IDS_FP_SECONDS:
        return QT_TRANSLATE_NOOP("StringTable", "초 단위의 정수");
    case IDS_FP_OPERANDS_MISSING:
        return QT_TRANSLATE_NOOP("StringTable", "FOLDER와 HOST가 필요합니다");
    case IDS_FP_UNEXPECTED:
        return QT_TRANSLATE_NOOP("StringTable", "예상하지 않은 인수 '%s'");
    case IDS_FP_FOLDER_EMPTY:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 폴더가 비어 있습니다");
    // Takes the host list as the user typed it and repeats the accepted forms, which must stay in
    // step with those in the help.
    case IDS_FP_BAD_HOSTS:
        return QT_TRANSLATE_NOOP(
            "StringTable", "잘못된 호스트 목록 '%s' (host[:port], http://... 또는 https://..., 쉼표로 구분)");
    case IDS_FP_NO_FOLDER:
        return QT_TRANSLATE_NOOP("StringTable", "다운로드 폴더 '%s'이(가) 없습니다");
    case IDS_FP_UNVERIFIED:
        return QT_TRANSLATE_NOOP("StringTable", "패키지를 확인하지 않습니다 (공개 키 없음)");
    // Tells the user that what was received is kept and that running again resumes it, so it suits
    // a stop that deletes nothing.
    case IDS_FP_STOPPED:
        return QT_TRANSLATE_NOOP("StringTable",
                                 "중지되었습니다. 받은 것은 남아 있으니 다시 실행하면 이어서 받습니다");
    case IDS_FP_FAILED:
        return QT_TRANSLATE_NOOP("StringTable", "실패했습니다");
    case IDS_FP_NO_CURL:
        return QT_TRANSLATE_NOOP("StringTable", "libcurl을 준비하지 못했습니다");
    // An id without a case gives an empty text, not null, so a caller can print the result
    // unchecked. LoadResString returns it without asking the translator.
    default:
        return "";
    }
}

// Guards the translator, the generation and the map of translated texts below.
std::mutex s_mutex;
// While this is null, the Korean originals are handed out.
StringTranslator s_translator = nullptr;
// Part of the map's key: raising it makes every lookup miss the texts of the earlier translator
// without removing them.
unsigned s_nGeneration = 0;
// Every text handed out stays valid for the program's life, also across a change of
// translator, so callers may keep the pointer; map nodes never move.
std::map<std::pair<unsigned, int>, std::string> s_translated;

}  // namespace

// Returns a pointer the caller must not free. The translator is asked once for each id in a
// generation; later calls find the stored text.
const char* LoadResString(int id)
{
    const char* source = SourceText(id);
    // The lock is held while the translator runs, so a translator must not call LoadResString or
    // SetStringTranslator: the mutex is not recursive and the call would deadlock.
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_translator || !*source)
        return source;
    // Adds an empty string if the pair is new and otherwise finds the stored one. Id 7 asked for
    // in generation 1 and again in generation 2 has two entries, and the pointer to the first
    // stays good.
    auto [it, inserted] = s_translated.try_emplace({s_nGeneration, id});
    if (inserted)
        it->second = s_translator(kStringTableContext, source);
    // An empty translation is stored like any other and shown as the Korean original.
    return it->second.empty() ? source : it->second.c_str();
}

// Gives the Korean original whatever translator is set. It touches no shared state, so it takes no
// lock.
const char* LoadSourceResString(int id)
{
    return SourceText(id);
}

// Null switches translation off. Texts already on screen are not refreshed: callers have to load
// them again to see the new language.
void SetStringTranslator(StringTranslator translator)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_translator = translator;
    // Raised even when the same translator is set again, which makes it translate afresh, for
    // example after its own language has changed.
    ++s_nGeneration;
}
