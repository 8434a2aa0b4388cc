/*
 * Turns kestrel-pack's command line into PackOptions and supplies the usage text. parse() runs a
 * QCommandLineParser, returns early for --help, and treats --gen-key as a separate mode that
 * admits only --key-name. Otherwise it reads the package options and checks them in order: the
 * required --out and --version, the --zip name, --key against --config, each --image through
 * parseImage() with duplicate names refused, and finally each --image-version matched to one named
 * image. The first problem stops parsing with its message in error, so options may be partly
 * filled when false is returned.
 */
#include "packoptions.h"

#include <QCommandLineParser>
#include <QSet>

namespace {

// The usage text is printed after every parse error as well as for --help.
const char kUsage[] =
    "Usage: kestrel-pack --out DIR [--zip NAME] --version TEXT [--module-id ID]\n"
    "                    [--key HEX | --config PATH] [--sign-key FILE]\n"
    "                    --image FILE.dat=RAWFILE:MODULECODE ...\n"
    "                    [--image-version FILE.dat=VERSION ...]\n"
    "       kestrel-pack --gen-key PREFIX [--key-name NAME]\n"
    "\n"
    "Builds a Kestrel upgrade package from raw firmware images. Each image is encrypted\n"
    "into its \".dat\" name and listed in \"Config.xml\" with its module code and the\n"
    "SHA-256 of the encrypted file; the overall version and the module identifier go into\n"
    "\"Config.xml\" as well.\n"
    "\n"
    "  --out DIR        folder that receives the package (created when missing)\n"
    "  --zip NAME       write the archive layout instead: DIR/NAME.zip holding\n"
    "                   NAME/DATA_M620/Config.xml and the images; NAME must contain \"M620\"\n"
    "                   (a trailing \".zip\" is accepted); without it DIR gets Config.xml and\n"
    "                   the images directly\n"
    "  --version TEXT   overall version of the package (\"OverallVersionAndRemark\")\n"
    "  --module-id ID   module identifier of the package\n"
    "  --key HEX        image key, 64 hex digits\n"
    "  --config PATH    INI file whose \"Package/key\" holds the image key (default: the\n"
    "                   program configuration, Config/Config.ini beside this tool, or\n"
    "                   /usr/share/kestrel/Config/Config.ini when installed)\n"
    "  --image IMAGE    FILE.dat=RAWFILE:MODULECODE, repeatable: package file name (for\n"
    "                   example MCU_A.dat, FPGA_A.dat, IC_00.dat, IC_01.dat, IC_02.dat), raw\n"
    "                   image file, module code (8 characters once dashes are removed,\n"
    "                   for example 01-02-03-04)\n"
    "  --image-version FILE.dat=VERSION\n"
    "                   repeatable: the firmware version of the image FILE.dat (one of\n"
    "                   the --image names), for example V1.2.10; it goes into its FileInfo\n"
    "                   as \"Version\". The program shows it beside the installed version,\n"
    "                   asks before it writes an older one (dotted numbers after an\n"
    "                   optional V compare by number), and checks after the restart that\n"
    "                   the part reports it. Without it the image's version is unknown:\n"
    "                   it is written, never called older, and its restart is not checked\n"
    "  --sign-key FILE  sign the package with the secret key FILE (PREFIX.key of\n"
    "                   --gen-key): an Ed25519 signature of \"Config.xml\" goes into\n"
    "                   \"Config.xml.sig\" beside it\n"
    "  --gen-key PREFIX write a new signing key pair and nothing else: PREFIX.key, the\n"
    "                   secret key (readable by its owner only; keep it safe, never ship\n"
    "                   it), and PREFIX.pub, the public key as the entry for\n"
    "                   \"Package/trustedKeys\" (printed too); existing files are kept\n"
    "  --key-name NAME  with --gen-key: the signer name the program shows, UTF-8; refused\n"
    "                   when it holds , : ; \" \\ or control, format (bidirectional)\n"
    "                   or line-separating characters, starts with @ or has blanks at\n"
    "                   its ends; without it the program shows the key's fingerprint\n"
    "  --help           show this text\n"
    "\n"
    "An image must not be empty; an MCU image must hold a program after its 256-byte\n"
    "header, whose first four bytes (little-endian) give the program's length, 1 to\n"
    "0x7FF00 bytes; a package holds one image per part (MCU, FPGA, IC_00, IC_01, IC_02 in\n"
    "the file name). Such an image is refused before anything is written.\n"
    "\n"
    "Exit status 0 when the package was written, 1 when writing failed, 2 for a usage\n"
    "error or an image that cannot go into a package.\n"
    "\n"
    "Image key: packages are encrypted with the key the program configuration holds as\n"
    "\"Package/key\" (64 hex digits), and the program decrypts them with the same key. The\n"
    "installed configuration carries the key Kestrel ships with; a vendor that wants its\n"
    "own makes a new key (for example: openssl rand -hex 32), writes it as Package/key\n"
    "into Config/Config.ini of the source tree before it builds its Debian package (or\n"
    "into the configuration a program folder carries, or a file that KESTREL_CONFIG\n"
    "names), and builds its upgrade packages with --key or --config naming that key.\n"
    "Packages made with one key cannot be read with another.\n"
    "\n"
    "Signing: the program refuses a signed package unless its public key is listed in\n"
    "\"Package/trustedKeys\" of the program configuration (comma-separated entries, each\n"
    "\"name:base64key\" as PREFIX.pub holds it), and refuses any package whose images differ\n"
    "from the SHA-256 in \"Config.xml\". A PREFIX.pub file copied into\n"
    "/etc/kestrel/trusted-keys.d/ (or trusted-keys.d/ beside the program) is trusted too.\n"
    "Once any key is trusted, unsigned packages are refused unless\n"
    "\"Package/allowUnsigned\" is true; with no key trusted they are refused when it is\n"
    "false.\n";

// Splits at the first '=' and the last ':', so a raw path may itself contain ':' but the package
// name may not contain '='. Example: "MCU_A.dat=C:\fw.bin:01-02-03-04" gives fileName "MCU_A.dat",
// rawPath "C:\fw.bin" and moduleCode "01-02-03-04".
bool parseImage(const QString &imageArg, PackImage &image, QString &error)
{
    const int eq = imageArg.indexOf(QLatin1Char('='));
    const int colon = imageArg.lastIndexOf(QLatin1Char(':'));
    // eq > 0 needs a non-empty file name, colon > eq + 1 a non-empty raw path, and a colon before
    // the last character a non-empty module code; a missing ':' gives -1 and fails the second
    // test.
    if (eq <= 0 || colon <= eq + 1 || colon == imageArg.size() - 1) {
        error = QStringLiteral("--image %1: expected FILE.dat=RAWFILE:MODULECODE").arg(imageArg);
        return false;
    }
    image.fileName = imageArg.left(eq);
    image.rawPath = imageArg.mid(eq + 1, colon - eq - 1);
    image.moduleCode = imageArg.mid(colon + 1);
    // Slashes of either kind are refused so the name stays a single entry in the package folder or
    // the archive's DATA_M620 folder.
    if (!image.fileName.endsWith(QLatin1String(".dat")) || image.fileName.contains(QLatin1Char('/')) ||
        image.fileName.contains(QLatin1Char('\\'))) {
        error = QStringLiteral("--image %1: the package file name must be a plain name ending in .dat")
                    .arg(imageArg);
        return false;
    }
    // Only the length is checked: dashes are removed wherever they stand, so "01-02-03-04" and
    // "0102-0304" both pass, and any eight characters are accepted, not only hex digits.
    QString code = image.moduleCode;
    code.remove(QLatin1Char('-'));
    if (code.size() != 8) {
        error =
            QStringLiteral("--image %1: the module code must have 8 characters without dashes").arg(imageArg);
        return false;
    }
    return true;
}

} // namespace

QString PackOptions::usage()
{
    return QString::fromLatin1(kUsage);
}

bool PackOptions::parse(const QStringList &arguments, PackOptions &options, QString &error)
{
    QCommandLineParser parser;
    // Single-dash words such as -out are read as long options too.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption zip(QStringLiteral("zip"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption version(QStringLiteral("version"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption moduleId(QStringLiteral("module-id"), QString(), QStringLiteral("ID"));
    const QCommandLineOption key(QStringLiteral("key"), QString(), QStringLiteral("HEX"));
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("IMAGE"));
    const QCommandLineOption imageVersion(QStringLiteral("image-version"), QString(),
                                          QStringLiteral("VERSION"));
    const QCommandLineOption signKey(QStringLiteral("sign-key"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption genKey(QStringLiteral("gen-key"), QString(), QStringLiteral("PREFIX"));
    const QCommandLineOption keyName(QStringLiteral("key-name"), QString(), QStringLiteral("NAME"));
    // The options carry no description text because usage() supplies the whole help.
    const QCommandLineOption help(QStringLiteral("help"));
    parser.addOptions(
        {out, zip, version, moduleId, key, config, image, imageVersion, signKey, genKey, keyName, help});
    // Unknown options and options missing their value are reported with the parser's own message.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Once the arguments parse, --help wins over every other check, even a missing --out.
    if (parser.isSet(help)) {
        options.helpAsked = true;
        return true;
    }
    // The tool takes no positional arguments; only the first stray one is named.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return false;
    }
    // In key-generation mode every package option is refused, so only --key-name may accompany
    // --gen-key.
    if (parser.isSet(genKey)) {
        for (const QCommandLineOption *other :
             {&out, &zip, &version, &moduleId, &key, &config, &image, &imageVersion, &signKey}) {
            if (parser.isSet(*other)) {
                error = QStringLiteral("--gen-key writes a key pair only; --%1 does not go with it")
                            .arg(other->names().first());
                return false;
            }
        }
        options.genKeyPrefix = parser.value(genKey);
        options.keyName = parser.value(keyName);
        // An explicitly empty value such as --gen-key= is caught here.
        if (options.genKeyPrefix.isEmpty()) {
            error = QStringLiteral("--gen-key needs a file prefix");
            return false;
        }
        return true;
    }
    // --key-name has no meaning for a package, so it is refused rather than ignored.
    if (parser.isSet(keyName)) {
        error = QStringLiteral("--key-name goes with --gen-key only");
        return false;
    }
    // Values are stored before they are checked, so options holds them even when parse() then
    // fails.
    options.signKeyPath = parser.value(signKey);
    options.outDir = parser.value(out);
    options.zipName = parser.value(zip);
    // "--zip Kestrel_M620.zip" becomes "Kestrel_M620", so the archive is never named ".zip.zip".
    if (options.zipName.endsWith(QLatin1String(".zip")))
        options.zipName.chop(4);
    options.version = parser.value(version);
    options.moduleId = parser.value(moduleId);
    options.keyHex = parser.value(key);
    options.configPath = parser.value(config);
    if (options.outDir.isEmpty()) {
        error = QStringLiteral("--out is required");
        return false;
    }
    if (options.version.isEmpty()) {
        error = QStringLiteral("--version is required");
        return false;
    }
    // The test uses the name after ".zip" is chopped; isSet() makes an empty --zip= fail here
    // instead of falling back to the folder layout.
    if (parser.isSet(zip) &&
        (!options.zipName.contains(QLatin1String("M620")) || options.zipName.contains(QLatin1Char('/')) ||
         options.zipName.contains(QLatin1Char('\\')))) {
        error = QStringLiteral("--zip: the archive name must be a plain name containing \"M620\"");
        return false;
    }
    // Both would name the image key; refusing the pair keeps the choice in main() unambiguous.
    if (parser.isSet(key) && parser.isSet(config)) {
        error = QStringLiteral("give either --key or --config, not both");
        return false;
    }
    // names holds the package file names seen so far; two images with one name would target the
    // same .dat entry.
    QSet<QString> names;
    // Images keep their command-line order, which is the order configXml() lists them in.
    for (const QString &imageArg : parser.values(image)) {
        PackImage packed;
        if (!parseImage(imageArg, packed, error))
            return false;
        if (names.contains(packed.fileName)) {
            error = QStringLiteral("--image: %1 given twice").arg(packed.fileName);
            return false;
        }
        names.insert(packed.fileName);
        options.images.append(packed);
    }
    // Key generation returned earlier, so a package run always has at least one image from here
    // on.
    if (options.images.isEmpty()) {
        error = QStringLiteral("at least one --image is required");
        return false;
    }
    // Each --image-version is split at the first '='; a missing '=' gives eq = -1, which the eq <=
    // 0 test below refuses.
    for (const QString &arg : parser.values(imageVersion)) {
        const int eq = arg.indexOf(QLatin1Char('='));
        const QString fileName = arg.left(eq);
        // Blanks around the version are dropped; blanks inside it fail the printable test, since
        // 0x20 is excluded.
        const QString text = arg.mid(eq + 1).trimmed();
        if (eq <= 0 || text.isEmpty()) {
            error = QStringLiteral("--image-version %1: expected FILE.dat=VERSION").arg(arg);
            return false;
        }
        // Printable text that fits the 16 characters a board reports its version in.
        bool printable = text.size() <= 16;
        // printable stays false once any character is a control, space, DEL or non-ASCII code, or
        // the text is over 16 long; "V1.2.10" passes, "V 1.2" does not.
        for (const QChar c : text)
            printable = printable && c.unicode() > 0x20 && c.unicode() < 0x7F;
        if (!printable) {
            error = QStringLiteral("--image-version %1: the version must be 1 to 16 printable ASCII "
                                   "characters without blanks")
                        .arg(arg);
            return false;
        }
        // Names are unique by now, so at most one image matches; a version already set there means
        // the same file was named twice.
        bool found = false;
        for (PackImage &packed : options.images) {
            if (packed.fileName != fileName)
                continue;
            if (!packed.version.isEmpty()) {
                error = QStringLiteral("--image-version: %1 given twice").arg(fileName);
                return false;
            }
            packed.version = text;
            found = true;
        }
        // A version for a file no --image names is refused, not dropped.
        if (!found) {
            error = QStringLiteral("--image-version %1: no --image is named %2").arg(arg, fileName);
            return false;
        }
    }
    return true;
}
