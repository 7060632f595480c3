// NFO metadata: the table of documents and element paths, run through the import's NFO step on a
// real catalogue; and the whole movie with NFO, cover and performer photo over HTTP.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/Database.h"
#include "datatype/Config_ScanDisk.h"
#include "import/ImportFixture.h"
#include "models/PerformerModel.h"
#include "processors/import/ImportData.h"
#include "processors/Tag.h"
#include "utils/json/Serialize.h"

namespace importtest {
namespace {

namespace json = boost::json;
using Texts = std::vector<std::string>;

// One row of the path table: a document, the element paths to configure, and the values expected
// from them. The status flag comes last with a default, so that a row names it only to switch the
// NFO step off.
struct NfoCase {
    std::string name;
    std::string document;
    Texts roots, titles, tags, performers;
    std::string title;  // expected; "keep" when the NFO gives none
    Texts tagNames, performerNames;
    bool nfoStatus = true;
};

// Most tests here call the NFO step directly in the test process, against the same database as the
// server. The step leaves ids in the request record, and the helpers turn them back into names for
// comparison.
class NfoTest : public ImportTest {
protected:
    // The order of the ids is kept, so a comparison also checks the order in which the NFO step
    // adds its tags.
    std::vector<std::string> tagNames(const Texts& ids) {
        std::vector<std::string> out;
        for (const auto& id : ids) out.push_back(processors::Tag{}.InfoByID(id)->name);
        return out;
    }
    // Imports the performers that the NFO names, with their thumbs; their ids.
    Texts importPerformers(const fs::path& nfo) {
        datatype::Config_ScanDisk_Nfo config;
        // The step does nothing while this flag is false, so it has to be set even for a minimal
        // configuration.
        config.nfoStatus = true;
        config.roots = Texts{"movie"};
        config.performerNames = Texts{"actor.name"};
        config.performerThumbs = Texts{"actor.thumb"};
        datatype::ReqParam_Resource req;
        (void)processors::ImportData{}.nfo(filesBasesId(), nfo.string(), req, config);
        // Title and tags are dropped here; callers look up the stored performer by id to see what
        // became of its photo.
        return req.performers;
    }
    std::vector<std::string> performerNames(const Texts& ids) {
        db::Session s = core::DBS();
        std::vector<std::string> out;
        for (const auto& id : ids) out.push_back(models::PerformerModel::InfoById(s, id)->name);
        return out;
    }
};

// The sample holds the awkward shapes on purpose: blanks around the title, a genre with an
// attribute beside one without, two actors of whom one has a thumb, and a rating that no test path
// reads.
const char* kMovie = R"(<?xml version="1.0" encoding="UTF-8"?>
<movie>
  <title>  Blue Sea  </title>
  <originaltitle>Mer Bleue</originaltitle>
  <genre>Drama</genre><genre lang="en">Sea</genre>
  <actor><name>Ann</name><thumb>ann.jpg</thumb></actor>
  <actor><name>Bob</name></actor>
  <rating max="10">8</rating>
</movie>)";

// The tests below rest on the rules fixed here: which elements a dotted path reaches, and which of
// them count as a value.
TEST_P(NfoTest, PathsOverTheMapForm) {
    // With no roots, "title" finds nothing at the top and "movie.title" supplies the value. An
    // element with an attribute is passed over as a single value yet still counts as a tag, so one
    // title gives S as the title and A as a tag. Repeated genres G1, G1, G2 give two tags. From
    // the two actors, "actor.name" yields Ann alone. A document that is malformed or declared as
    // GBK changes nothing.
    const std::vector<NfoCase> cases = {
        {"roots: the first that is a map", kMovie, {"root", "movie"}, {"title"}, {"genre"}, {"actor.name"},
         "Blue Sea", {"Drama", "Sea"}, {"Ann"}},
        {"empty roots: paths start at the root element", kMovie, {}, {"title", "movie.title"}, {}, {},
         "Blue Sea", {}, {}},
        {"a repeated name is a list: skipped for single values", "<movie><title>A</title><title>B</title>"
         "<originaltitle>C</originaltitle></movie>", {"movie"}, {"title", "originaltitle"}, {}, {}, "C", {}, {}},
        {"an element with an attribute is no text", "<movie><title id=\"1\">A</title><sorttitle>S</sorttitle>"
         "</movie>", {"movie"}, {"title", "sorttitle"}, {"title"}, {}, "S", {"A"}, {}},
        {"blanks are absent", "<movie><title>  </title><originaltitle>O</originaltitle></movie>", {"movie"},
         {"title", "originaltitle"}, {}, {}, "O", {}, {}},
        {"the first tag path with values wins", "<movie><tag>T</tag><genre>G1</genre><genre>G2</genre></movie>",
         {"movie"}, {}, {"tag", "genre"}, {}, "keep", {"T"}, {}},
        {"genres when no tag", "<movie><genre>G1</genre><genre>G1</genre><genre>G2</genre></movie>", {"movie"}, {},
         {"tag", "genre"}, {}, "keep", {"G1", "G2"}, {}},
        {"empty elements give no tag or performer", "<movie><tag></tag><tag>X</tag><actor><name/></actor></movie>",
         {"movie"}, {}, {"tag"}, {"actor.name"}, "keep", {"X"}, {}},
        {"a root holding only text is no root", "<movie>text</movie>", {"movie"}, {"movie"}, {}, {}, "keep", {}, {}},
        {"malformed XML", "<movie><title>A</title>", {"movie"}, {"title"}, {"title"}, {}, "keep", {}, {}},
        {"a declared GBK encoding", "<?xml version=\"1.0\" encoding=\"GBK\"?><movie><title>A</title></movie>",
         {"movie"}, {"title"}, {}, {}, "keep", {}, {}},
        {"nfoStatus false", kMovie, {"movie"}, {"title"}, {"genre"}, {}, "keep", {}, {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path nfo = root() / ("n" + std::to_string(++n)) / "film.nfo";
        writeFile(nfo, c.document);
        datatype::Config_ScanDisk_Nfo config;
        config.nfoStatus = c.nfoStatus;
        config.roots = c.roots;
        config.titles = c.titles;
        config.tags = c.tags;
        config.performerNames = c.performers;
        datatype::ReqParam_Resource req;
        // The preset title tells a field left alone from one overwritten with an empty value.
        req.resource.title = "keep";
        (void)processors::ImportData{}.nfo(filesBasesId(), nfo.string(), req, config);
        EXPECT_EQ(req.resource.title, c.title) << c.name;
        // Both lists are compared in full, so an extra tag or performer fails the row as much as a
        // missing one.
        EXPECT_EQ(tagNames(req.tags), c.tagNames) << c.name;
        EXPECT_EQ(performerNames(req.performers), c.performerNames) << c.name;
    }
}

// Tags and performers are looked up by name before they are created, so a second import must bring
// back the same ids. The size check at the end makes sure that the tag lists are not equal merely
// because both are empty.
TEST_P(NfoTest, RepeatedImportFindsTheSameTagsAndPerformers) {
    const fs::path nfo = root() / "r" / "film.nfo";
    writeFile(nfo, kMovie);
    datatype::Config_ScanDisk_Nfo config;
    config.nfoStatus = true;
    config.roots = Texts{"movie"};
    config.tags = Texts{"genre"};
    config.performerNames = Texts{"actor.name"};
    datatype::ReqParam_Resource first, second;
    (void)processors::ImportData{}.nfo(filesBasesId(), nfo.string(), first, config);
    (void)processors::ImportData{}.nfo(filesBasesId(), nfo.string(), second, config);
    EXPECT_EQ(first.tags, second.tags);
    EXPECT_EQ(first.performers, second.performers);
    EXPECT_EQ(first.tags.size(), 2u);
}

TEST_P(NfoTest, ThumbsAreReadBelowTheNfoFolderOnly) {
    // The films folder sits one level down, so that secret.png can lie outside it and still inside
    // the test's own tree.
    const fs::path dir = root() / "t" / "films";
    makePicture(root() / "t" / "secret.png", 8, 8);
    makePicture(dir / "face.png", 8, 8);
    writeFile(dir / "notes.png", "plain text, not a picture");
    // The thumbs stand in order of refusal: a web address, an absolute path outside the folder, a
    // text file with a picture's extension, and last the real picture. A refused thumb must not
    // end the search, or the fourth would never be tried.
    writeFile(dir / "film.nfo",
              "<movie><actor><name>Cy</name><thumb>http://example.com/a.jpg</thumb><thumb>" +
                  (root() / "t" / "secret.png").string() + "</thumb><thumb>notes.png</thumb><thumb>./face.png</thumb>"
                  "</actor></movie>");
    const Texts ids = importPerformers(dir / "film.nfo");
    ASSERT_EQ(ids.size(), 1u);
    db::Session s = core::DBS();
    auto performer = models::PerformerModel::InfoById(s, ids[0]);
    // These checks are fatal because the lines below read the performer and search for its photo
    // by name.
    ASSERT_TRUE(performer.ok());
    ASSERT_FALSE(performer->photo.empty());
    fs::path stored;
    // The photo is searched for by file name through the whole store, so the test does not depend
    // on how its subfolders are laid out. If nothing is found the path stays empty, readFile()
    // gives an empty string and the comparison fails.
    for (const auto& e : fs::recursive_directory_iterator(server().dir() / "db" / "performerFace")) {
        if (e.path().filename() == performer->photo) stored = e.path();
    }
    EXPECT_EQ(readFile(stored), readFile(dir / "face.png"));
}

// Files made in `dir` as a hostile folder could hold them: each case gets its own folder.
using MakeFile = std::function<void(const fs::path& file)>;

// A reader that opens the pipe waits until somebody writes, so a step that opens it without a
// check would hang the test. The assertion macro needs a function that returns void, which this
// lambda does.
MakeFile fifo() {
    return [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); };
}
// The target is copied into the lambda because it runs long after this call has returned. A
// relative target is resolved from the folder of the link, not from the working directory.
MakeFile linkTo(const std::string& target) {
    return [target](const fs::path& f) { fs::create_symlink(target, f); };
}
// A sparse file of `bytes` bytes beginning with `head`.
MakeFile sparse(std::string head, std::uintmax_t bytes) {
    // Growing the file fills it with zero bytes after the head. With a real picture as the head,
    // only the size is left as a reason to refuse it.
    return [head, bytes](const fs::path& f) {
        writeFile(f, head);
        fs::resize_file(f, bytes);
    };
}

// An NFO that is no regular file of sane size inside the video's folder contributes nothing,
// and reading it never blocks.
TEST_P(NfoTest, OnlyRegularNfoFilesOfSaneSizeInTheFolderAreRead) {
    const std::string good = "<movie><title>Good</title><plot>short</plot></movie>";
    // The document is well formed with a plot of 5 * 1,048,576 = 5,242,880 characters, so its size
    // is the only thing that sets it apart from the good one.
    const std::string big = "<movie><title>Big</title><plot>" + std::string(5 << 20, 'x') + "</plot></movie>";
    struct Case {
        std::string name;
        MakeFile make;
        std::string title, abstract;
    };
    // A link is followed as long as its target stays in the folder, even when the target has
    // another extension. The one that leaves it points to a valid NFO, so the location alone
    // decides. The two calls to parent_path() lead from h5/films/film.nfo to h5, where out.nfo is
    // written.
    const std::vector<Case> cases{
        {"a regular file", [&](const fs::path& f) { writeFile(f, good); }, "Good", "short"},
        {"a link inside the folder", [&](const fs::path& f) { writeFile(f.parent_path() / "real.txt", good);
                                                             fs::create_symlink("real.txt", f); }, "Good", "short"},
        {"a FIFO", fifo(), "keep", ""},
        {"a link to /dev/zero", linkTo("/dev/zero"), "keep", ""},
        {"a link out of the folder", [&](const fs::path& f) { writeFile(f.parent_path().parent_path() / "out.nfo", good);
                                                             fs::create_symlink("../out.nfo", f); }, "keep", ""},
        {"larger than the bound", [&](const fs::path& f) { writeFile(f, big); }, "keep", ""},
    };
    datatype::Config_ScanDisk_Nfo config;
    config.nfoStatus = true;
    config.roots = Texts{"movie"};
    config.titles = Texts{"title"};
    config.abstracts = Texts{"plot"};
    int n = 0;
    for (const auto& c : cases) {
        // The extra films level gives each case a parent folder of its own, so "../out.nfo" never
        // reaches into another case.
        const fs::path dir = root() / ("h" + std::to_string(++n)) / "films";
        fs::create_directories(dir);
        c.make(dir / "film.nfo");
        datatype::ReqParam_Resource req;
        req.resource.title = "keep";
        (void)processors::ImportData{}.nfo(filesBasesId(), (dir / "film.nfo").string(), req, config);
        EXPECT_EQ(req.resource.title, c.title) << c.name;
        // The abstract has no preset value, so an empty string here means that the plot was not
        // taken over.
        EXPECT_EQ(req.resource.abstract, c.abstract) << c.name;
    }
}

// A thumb is read only as a regular picture file of sane size reached inside the NFO's folder.
TEST_P(NfoTest, ThumbsOutsideTheFolderOrNotSanePicturesAreSkipped) {
    struct Case {
        std::string name;
        std::string thumb;
        MakeFile make;  // makes films/<thumb>, when set
        bool photo;
    };
    // The picture is made once and its bytes are reused, which saves an ffmpeg run for each case.
    const std::string png = [&] {
        makePicture(root() / "face.png", 8, 8);
        return readFile(root() / "face.png");
    }();
    // The two climbing cases need no maker, because the loop places a real picture where they
    // lead: from films, "sub/../../face.png" ends at the same file as "../face.png". They are
    // therefore refused for the place and not for a missing file.
    const std::vector<Case> cases{
        {"a picture in a subfolder", "sub/face.png", [&](const fs::path& f) { writeFile(f, png); }, true},
        {"climbing out of the folder", "../face.png", {}, false},
        {"climbing out from a subfolder", "sub/../../face.png", {}, false},
        {"a link out of the folder", "out.png", linkTo("../face.png"), false},
        {"a FIFO", "pipe.png", fifo(), false},
        {"a link to /dev/zero", "zero.png", linkTo("/dev/zero"), false},
        {"larger than the picture cap", "huge.png", sparse(png, processors::kMaxPictureBytes + 1), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = root() / ("p" + std::to_string(++n)) / "films";
        // The subfolder must exist, or the path that climbs out through it would fail to resolve
        // and prove nothing.
        fs::create_directories(dir / "sub");
        writeFile(dir.parent_path() / "face.png", png);
        if (c.make) c.make(dir / c.thumb);
        // Every case needs a new name, since a known name finds the existing performer and the
        // photo from the first case could then show up in a later one.
        const std::string name = "Performer" + std::to_string(n);
        writeFile(dir / "film.nfo", "<movie><actor><name>" + name + "</name><thumb>" + c.thumb + "</thumb></actor></movie>");
        const Texts ids = importPerformers(dir / "film.nfo");
        // The performer is created even when its thumb is refused; only the photo stays empty.
        ASSERT_EQ(ids.size(), 1u) << c.name;
        db::Session s = core::DBS();
        auto performer = models::PerformerModel::InfoById(s, ids[0]);
        ASSERT_TRUE(performer.ok()) << c.name;
        EXPECT_EQ(performer->name, name);
        EXPECT_EQ(!performer->photo.empty(), c.photo) << c.name;
    }
}

// Runs the steps of the other tests together through the server: the NFO and the cover are found
// beside the clip by its file name, and the thumb by its path relative to the NFO.
TEST_P(NfoTest, MovieWithNfoCoverAndPerformerPhoto) {
    const fs::path dir = root() / "films" / "Sea";
    makeClip(dir / "Blue.Sea.2020.mp4", 1280, 720);
    makePicture(dir / "Blue.Sea.2020.jpg", 600, 900);
    makePicture(dir / ".actors" / "ann.png", 16, 16);
    writeFile(dir / "Blue.Sea.2020.nfo", R"(<?xml version="1.0" encoding="UTF-8"?>
<movie>
  <title>Blue Sea</title>
  <num>BS-001</num>
  <premiered>2020-05-01</premiered>
  <plot>Waves &amp; wind.</plot>
  <genre>Drama</genre><genre>Sea</genre>
  <actor><name>Ann</name><thumb>.actors/ann.png</thumb></actor>
  <actor><name>Bob</name></actor>
</movie>)");
    // The NFO settings are nested in the same record as the cover settings. The tag paths list
    // "tag" first, and as the document has none, the genres are used. The probe has to be switched
    // on for the definition to be filled in.
    json::object config{{"videoSuffixName", {"mp4"}}, {"coverPosterSuffixName", {"jpg"}},
                        {"coverPosterMatchName", {"fileName"}}, {"coverPosterType", -1},
                        {"autoGetVideoDefinition", true},
                        {"nfo", {{"nfoStatus", true}, {"roots", {"movie"}}, {"titles", {"title"}},
                                 {"issueNumbers", {"num"}}, {"issuingDates", {"premiered"}},
                                 {"abstracts", {"plot"}}, {"tags", {"tag", "genre"}},
                                 {"performerNames", {"actor.name"}}, {"performerThumbs", {"actor.thumb"}}}}};
    auto answer = import(dir / "Blue.Sea.2020.mp4", config);
    ASSERT_TRUE(answer.at("status").as_bool()) << utils::json::serialize(answer);
    auto r = resourceOf(dir / "Blue.Sea.2020.mp4");
    // The NFO title replaces the one that the file name would give, Blue.Sea.2020.
    EXPECT_EQ(text(r.at("title")), "Blue Sea");
    EXPECT_EQ(text(r.at("issueNumber")), "BS-001");
    EXPECT_EQ(text(r.at("issuingDate")), "2020-05-01");
    // The entity in the document must arrive decoded, as a plain ampersand.
    EXPECT_EQ(text(r.at("abstract")), "Waves & wind.");
    EXPECT_EQ(text(r.at("mode")), "movies");
    // The value follows from the clip's 1280 by 720 picture, not from the NFO.
    EXPECT_EQ(text(r.at("definition")), "720P");
    EXPECT_EQ(r.at("coverPosterWidth").as_int64(), 600);
    EXPECT_EQ(r.at("coverPosterHeight").as_int64(), 900);
    // Type -1 stores the picture as it is, so its bytes must match and its 600 by 900 is recorded
    // unchanged.
    EXPECT_EQ(coverFile(text(r.at("coverPoster"))), readFile(dir / "Blue.Sea.2020.jpg"));
    std::vector<std::string> tags;
    for (const auto& t : r.at("tags").as_array()) tags.push_back(text(t.at("name")));
    EXPECT_EQ(tags, (Texts{"Drama", "Sea"}));
    const auto& performers = r.at("performers").as_array();
    // The document names two actors, but the configured path yields the first one only, as in the
    // path table above.
    ASSERT_EQ(performers.size(), 1u);
    EXPECT_EQ(text(performers[0].at("name")), "Ann");
    EXPECT_FALSE(text(performers[0].at("photo")).empty());
}

TROVIX_DB_ENGINES(NfoTest);

}  // namespace
}  // namespace importtest
