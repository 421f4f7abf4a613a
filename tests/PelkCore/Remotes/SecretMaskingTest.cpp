// A secret that a server repeats is masked in whatever Unicode form and letter case it comes
// back (RemoteText::redacted, which every remote kind's error text goes through), with format
// characters inside or not; one found inside a longer word masks that whole word, and a secret
// of a few letters is masked only where it stands as a word: masked inside other words, its
// letters would show where they stood.
#include "TestRegistry.h"

#include "Remotes/RemoteText.h"

#include <QTest>

using namespace Pelk;

namespace {

// An accented letter, a sharp s, both letter cases and a digit let one secret cover normalization,
// case folding and encodings. The hyphens make it span several words that must go under one mask.
const QString kPassword = QStringLiteral("Passé-Straße-9");

// Splits composed letters into base and mark: é (U+00E9) becomes e followed by U+0301. ß has no
// decomposition and stays as it is.
QString nfd(const QString &text)
{
    return text.normalized(QString::NormalizationForm_D);
}

} // namespace

// Both tests are driven by tables: a row gives the secret, the server's text and the text expected
// back, and the test passes the first two to RemoteText::redacted. The first table is about
// recognizing a longer secret in its many forms, the second about where a secret of under four
// characters counts as a word.
class SecretMaskingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void echoesAreMasked_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // The mask is eight asterisks whatever the secret's length, so it does not tell how long
        // the secret was.
        const QString refused = QStringLiteral("password %1 refused");
        const QString mask = refused.arg(QStringLiteral("********"));
        QTest::newRow("as written") << kPassword << refused.arg(kPassword) << mask;
        QTest::newRow("decomposed (NFD)") << kPassword << refused.arg(nfd(kPassword)) << mask;
        // Here the secret is the decomposed side, so it is not enough to normalize the text alone.
        QTest::newRow("typed decomposed, echoed composed") << nfd(kPassword) << refused.arg(kPassword) << mask;
        // Upper case turns ß into SS, so the echo has 15 characters where the secret has 14, and a
        // match cannot go by equal length. The words around it must keep their case.
        QTest::newRow("upper case, ß as SS") << kPassword << QStringLiteral("PASSWORD PASSÉ-STRASSE-9 REFUSED")
                                             << QStringLiteral("PASSWORD ******** REFUSED");
        QTest::newRow("upper case, decomposed") << kPassword << nfd(QStringLiteral("PASSÉ-STRASSE-9 refused"))
                                                << QStringLiteral("******** refused");
        // The capital ẞ (U+1E9E) folds to ss just as ß does.
        QTest::newRow("capital sharp s") << kPassword << refused.arg(QStringLiteral("PASSÉ-STRAẞE-9")) << mask;
        QTest::newRow("lower case, ss for ß") << kPassword << refused.arg(QStringLiteral("passé-strasse-9")) << mask;
        // Full-width letters have only compatibility mappings, so NFC or NFD would leave them
        // unlike the plain ones.
        QTest::newRow("full-width letters (NFKC)") << kPassword << refused.arg(QStringLiteral("Ｐａｓｓé-Straße-９")) << mask;
        // e%CC%81 is e with U+0301 in UTF-8, and %C3%9F is ß. The part up to the equals sign is
        // not in the word and stays.
        QTest::newRow("decomposed, percent-encoded") << kPassword << QStringLiteral("login?p=Passe%CC%81-Stra%C3%9Fe-9 refused")
                                                     << QStringLiteral("login?p=******** refused");
        // A numeric and a named reference in one echo; the tags that touch it on both sides must
        // survive.
        QTest::newRow("decomposed, as character references")
            << kPassword << QStringLiteral("<p>Passe&#x301;-Stra&szlig;e-9</p>") << QStringLiteral("<p>********</p>");
        // ậ decomposes to a, U+0323, U+0302. The echo has the two marks the other way round, and
        // only canonical ordering makes them equal.
        QTest::newRow("accents in another order") << QStringLiteral("ậb-secret")
                                                  << QStringLiteral("a\u0302\u0323b-secret refused") << QStringLiteral("******** refused");
        // Inside a longer word the whole word goes: the letters left beside a mask would tell
        // what it stood for.
        QTest::newRow("a long secret inside a word") << kPassword << QStringLiteral("x") + nfd(kPassword) + QStringLiteral("y")
                                                     << QStringLiteral("********");
        // Four letters are just enough for a secret to be masked inside a word, and password goes
        // as a whole.
        QTest::newRow("the start of a word") << QStringLiteral("pass") << QStringLiteral("wrong password for user bob")
                                             << QStringLiteral("wrong ******** for user bob");
        // The full stop is not part of the word, so it stays behind the mask.
        QTest::newRow("the end of a word") << QStringLiteral("name") << QStringLiteral("Bad username.")
                                           << QStringLiteral("Bad ********.");
        QTest::newRow("in other letter case, in a word") << QStringLiteral("admin") << QStringLiteral("Administrator")
                                                         << QStringLiteral("********");
        // The underscore counts as part of the word, so user_name goes whole and not just its
        // first half.
        QTest::newRow("joined by a connector") << QStringLiteral("user") << QStringLiteral("no user_name here")
                                               << QStringLiteral("no ******** here");
        // Format characters show nothing: inside an echo they hide no letter of it.
        QTest::newRow("a zero-width space inside") << kPassword << refused.arg(QStringLiteral("Pass\u200Bé-Straße-9"))
                                                   << mask;
        QTest::newRow("a soft hyphen inside") << kPassword << refused.arg(QStringLiteral("Passé-Stra\u00ADße-9")) << mask;
        // The format characters appear only once the references are decoded, so both steps must
        // work together on one echo.
        QTest::newRow("a zero-width space as a reference") << kPassword
                                                           << refused.arg(QStringLiteral("Pass&#x200B;é-Stra&shy;ße-9"))
                                                           << mask;
        // U+2060 stands inside the secret's own letters. The match has to look through it, and so
        // does the search for the word's end, which takes sword along.
        QTest::newRow("a word joiner inside a word") << QStringLiteral("pass") << QStringLiteral("wrong pas\u2060sword")
                                                     << QStringLiteral("wrong ********");
        // ss for ß alone would still match, as a row above shows. The missing accent and the 8 in
        // place of 9 make this another text, which guards against a comparison that is too loose.
        QTest::newRow("another text left alone") << kPassword << QStringLiteral("Passe-Strasse-8 is not it")
                                                 << QStringLiteral("Passe-Strasse-8 is not it");
    }
    void echoesAreMasked()
    {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(RemoteText::redacted(text, {secret}), masked);
    }

    // Fewer than four characters: masked as a word of its own, in any form, and never inside
    // another word, where the mask would tell which letter it stood for.
    void aShortSecretIsMaskedOnlyAsAWord_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("inside words") << QStringLiteral("x") << QStringLiteral("no account at evil.example")
                                      << QStringLiteral("no account at evil.example");
        // The x in example stays while the lone x goes, so one text shows both sides of the rule.
        QTest::newRow("a word of its own") << QStringLiteral("x") << QStringLiteral("evil.example: password x refused")
                                           << QStringLiteral("evil.example: password ******** refused");
        QTest::newRow("in upper case") << QStringLiteral("x") << QStringLiteral("PASSWORD X REFUSED")
                                       << QStringLiteral("PASSWORD ******** REFUSED");
        // The equals sign and the semicolon are word edges, and neither is swallowed by the mask.
        QTest::newRow("between signs") << QStringLiteral("x") << QStringLiteral("user=ann;pass=x;") << QStringLiteral("user=ann;pass=********;");
        // Line feeds are word edges too, and the line structure is kept.
        QTest::newRow("at a line's end") << QStringLiteral("x") << QStringLiteral("password\nx\nexpired")
                                         << QStringLiteral("password\n********\nexpired");
        // %C3%A9 is é. Once decoded it stands between an equals sign and an ampersand, which makes
        // it a word of its own.
        QTest::newRow("percent-encoded, alone") << QStringLiteral("é") << QStringLiteral("p=%C3%A9&u=ann") << QStringLiteral("p=********&u=ann");
        QTest::newRow("decomposed, alone") << QStringLiteral("é") << nfd(QStringLiteral("password é refused"))
                                           << QStringLiteral("password ******** refused");
        // The é that ends café has letters before it and stays. The expected text is decomposed as
        // well: what is not masked comes back in the form it had.
        QTest::newRow("decomposed, in a word") << QStringLiteral("é") << nfd(QStringLiteral("café é"))
                                               << nfd(QStringLiteral("café ")) + QStringLiteral("********");
        // In decomposed text é begins with a plain e. The mark belongs to its letter, so that e is
        // no word of its own; masking it would leave an accent hanging on the mask.
        QTest::newRow("the letter under an accent") << QStringLiteral("e") << nfd(QStringLiteral("é is not e"))
                                                    << nfd(QStringLiteral("é is not ")) + QStringLiteral("********");
        // Three characters are the longest secret under the strict rule. In tab12 a letter stands
        // before ab1 and a digit after it, and both count as part of the word.
        QTest::newRow("three characters in a word") << QStringLiteral("ab1") << QStringLiteral("tab12 and ab1")
                                                    << QStringLiteral("tab12 and ********");
        // ß folds to ss, so the lone SS is masked, while the SS within STRASSE stays.
        QTest::newRow("one letter that folds to two") << QStringLiteral("ß") << QStringLiteral("STRASSE, SS")
                                                      << QStringLiteral("STRASSE, ********");
        // The format characters that touch the echo go with it: the expected text has neither the
        // U+200B nor the U+00AD.
        QTest::newRow("between format characters") << QStringLiteral("x") << QStringLiteral("password \u200Bx\u00AD refused")
                                                   << QStringLiteral("password ******** refused");
        // Without its U+200B characters the text reads example, so the x is inside a word. The
        // text must come back unchanged, format characters included.
        QTest::newRow("a format character is no word's edge") << QStringLiteral("x")
                                                              << QStringLiteral("e\u200Bx\u200Bample") << QStringLiteral("e\u200Bx\u200Bample");
    }
    void aShortSecretIsMaskedOnlyAsAWord()
    {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(RemoteText::redacted(text, {secret}), masked);
    }
};

PELK_TEST_CLASS(SecretMaskingTest)
#include "SecretMaskingTest.moc"
