// kestrel-pack: builds an upgrade package from raw firmware images (see --help).
#include "common/appfolders.h"
#include "filecipher/cryptrc2.h"
#include "package/packagekey.h"
#include "package/signingkey.h"
#include "packoptions.h"
#include "packwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    PackOptions options;
    QString error;
    // Exit status 2 means a usage error or a refused image, 1 a failure while writing, as the
    // usage text states.
    if (!PackOptions::parse(app.arguments(), options, error)) {
        err << "kestrel-pack: " << error << "\n\n" << PackOptions::usage();
        return 2;
    }
    if (options.helpAsked) {
        out << PackOptions::usage();
        return 0;
    }
    // Images are checked before any key is read and before anything is written, so a refused image
    // leaves the output untouched; key generation skips this because it takes no images.
    if (options.genKeyPrefix.isEmpty()) {
        error = PackWriter::refusalOfImages(options);
        if (!error.isEmpty()) {
            err << "kestrel-pack: " << error << "; nothing was written\n";
            return 2;
        }
    }
    // Key generation ends the run here: parse() refuses every package option alongside --gen-key,
    // so no package is written in the same call.
    if (!options.genKeyPrefix.isEmpty()) {
        QString publicEntry;
        QStringList written;
        if (!SigningKey::generate(options.genKeyPrefix, options.keyName, &publicEntry, &written, &error)) {
            err << "kestrel-pack: " << error << "\n";
            return 1;
        }
        for (const QString &path : written)
            out << path << "\n";
        // Only the public half is ever printed: the line to add to Package/trustedKeys.
        out << "public key: " << publicEntry << "\n";
        return 0;
    }

    QByteArray key;
    // parse() refuses --key together with --config, so exactly one key source applies. keyFromHex
    // gives an empty array for text it cannot use, and that is reported as a usage error.
    if (!options.keyHex.isEmpty()) {
        key = CryptRc2::keyFromHex(options.keyHex);
        if (key.isEmpty()) {
            err << "kestrel-pack: --key must be 64 hex digits\n";
            return 2;
        }
    } else {
        // Without --config the key comes from Config/Config.ini under the program files folder.
        const QString config = options.configPath.isEmpty()
                                   ? QDir(AppFolders::programFilesFolder()).filePath("Config/Config.ini")
                                   : options.configPath;
        key = PackageKey::fromConfig(config);
        if (key.isEmpty()) {
            err << "kestrel-pack: no usable Package/key in " << config << "\n";
            return 2;
        }
    }

    // An empty signingKey means the package is written unsigned.
    QByteArray signingKey;
    if (!options.signKeyPath.isEmpty()) {
        signingKey = SigningKey::readSecretKey(options.signKeyPath, &error);
        if (signingKey.isEmpty()) {
            err << "kestrel-pack: " << error << "\n";
            return 2;
        }
    }

    QStringList written;
    const bool packed = PackWriter(options, key, signingKey).write(written, error);
    // The secret key bytes are overwritten as soon as packing is over, whether or not it
    // succeeded.
    signingKey.fill('\0');
    if (!packed) {
        err << "kestrel-pack: " << error << "\n";
        return 1;
    }
    // Each written path goes to standard output on its own line.
    for (const QString &path : written)
        out << path << "\n";
    return 0;
}
