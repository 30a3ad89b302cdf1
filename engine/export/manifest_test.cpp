/*
 * Pins the exact JSON text that jsonText writes, then the manifest helpers around it: entry
 * hashing, the fixed head and trailing signature, the file form, the file kinds and the time text.
 * The cases compare whole strings or whole key lists, so a change in key order, number form or
 * spacing fails them. The entry case goes through toJson and jsonText, so it depends on both.
 */
#include "engine/export/manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/export/json_text.h"

namespace tsy {
namespace {

using nlohmann::ordered_json;

// Non-finite numbers have no JSON form and come out as null, and negative zero loses its sign.
// Empty containers stay on one line, unlike filled ones.
TEST(JsonText, KeepsKeyOrderIndentsAndWritesNumbersInShortestForm) {
  ordered_json v = ordered_json::object();
  v["z"] = 0.1;
  v["a"] = ordered_json::array({1, 1e21, std::numeric_limits<double>::quiet_NaN(), -0.0});
  v["empty"] = ordered_json::object();
  v["none"] = ordered_json::array();
  // Only the quote, the backslash and control characters are escaped; the Chinese text stays as
  // raw UTF-8.
  v["text"] = "模拟 \"q\" \\ \n\x01";
  EXPECT_EQ(jsonText(v, 2),
            "{\n"
            "  \"z\": 0.1,\n"
            "  \"a\": [\n"
            "    1,\n"
            "    1e+21,\n"
            "    null,\n"
            "    0\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"text\": \"模拟 \\\"q\\\" \\\\ \\n\\u0001\"\n"
            "}");
  // Indent 0 means one line without any spaces, where nlohmann's own dump(0) would still break
  // lines.
  EXPECT_EQ(jsonText(v, 0).substr(0, 14), "{\"z\":0.1,\"a\":[");
}

TEST(JsonText, MalformedUtf8AndLoneSurrogatesStayValidJson) {
  const ordered_json v = std::string("a\xFF") + "\xED\xA0\x80" + "\xEF\xBF\xBD";
  EXPECT_EQ(jsonText(v), "\"a\xEF\xBF\xBD\\ud800\xEF\xBF\xBD\"");
}

TEST(Manifest, EntriesHashTheFinalBytes) {
  const std::string abc = "abc";
  // The span covers three bytes and leaves out the terminating zero, which would change the hash.
  ManifestEntry e = makeManifestEntry("x.png", "figure", std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3));
  EXPECT_EQ(e.bytes, 3u);
  EXPECT_EQ(e.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  e.perceptualHash = "0123456789abcdef";
  e.width = 10;
  e.height = 20;
  e.dpi = 300;
  EXPECT_EQ(jsonText(toJson(e), 0),
            "{\"name\":\"x.png\",\"kind\":\"figure\",\"bytes\":3,\"sha256\":\"ba7816bf8f01cfea414140de5dae2223b00361a3961"
            "77a9cb410ff61f20015ad\",\"perceptualHash\":\"0123456789abcdef\",\"width\":10,\"height\":20,\"dpi\":300}");
}

TEST(Manifest, SimulatedManifestHasTheFixedHeadAndSignatureLast) {
  ordered_json fields = ordered_json::object();
  fields["seedCode"] = "FD-2026-0001";
  fields["format"] = "forged";  // the head is not the caller's to change
  fields["files"] = ordered_json::array();
  const ordered_json m = simulatedManifest(fields);
  std::vector<std::string> keys;
  // ordered_json iterates in insertion order, so comparing the key list also checks the position
  // of each key.
  for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "statement", "statementEn", "dataOrigin", "deviceSn", "seedCode",
                                            "files", "signature"}));
  EXPECT_EQ(m["format"], "tsy-manifest/1");
  EXPECT_EQ(m["statement"], "模拟数据，非实验结果 · SIMULATED");
  EXPECT_EQ(m["statementEn"], "Simulated data, not experimental results");
  EXPECT_EQ(m["dataOrigin"], "simulated");
  EXPECT_TRUE(m["signature"].is_null());

  const OutputFile file = manifestFile("SIM_x", m);
  EXPECT_EQ(file.name, "SIM_x.manifest.json");
  EXPECT_EQ(file.mime, "application/json");
  const std::string text(file.bytes.begin(), file.bytes.end());
  EXPECT_TRUE(text.starts_with("{\n  \"format\": \"tsy-manifest/1\",\n"));
  EXPECT_TRUE(text.ends_with("  \"signature\": null\n}\n"));
  EXPECT_EQ(ordered_json::parse(text), m);
}

// The end of the suffix decides, whatever its case: ".unicorn.csv" is an instrument file though
// ".csv" is a table, ".tif.csv" is a table, and "_tif" lacks the dot.
TEST(Manifest, ModuleFileKinds) {
  const std::pair<const char*, const char*> cases[] = {
      {".fcs", "instrument"},         {"_run.FCS", "instrument"},    {".ome.tif", "instrument"},
      {".TIFF", "instrument"},        {".mzML", "instrument"},       {".bedgraph", "instrument"},
      {".unicorn.csv", "instrument"}, {".plate.txt", "instrument"},  {".wave.csv", "instrument"},
      {".sensorgram.txt", "instrument"}, {".xponent.csv", "instrument"},
      {".csv", "table"},              {"_pk_nca_parameters.csv", "table"}, {".txt", "table"},
      {"_tif", "table"},              {".tif.csv", "table"}};
  for (const auto& [suffix, kind] : cases) EXPECT_EQ(moduleFileKind(suffix), kind) << suffix;
}

TEST(Manifest, CreatedAtIsIsoUtcWithMilliseconds) {
  using namespace std::chrono;
  EXPECT_EQ(isoUtcText(system_clock::time_point(milliseconds(1769847330123))), "2026-01-31T08:15:30.123Z");
  // Five milliseconds must be padded to three digits, giving .005.
  EXPECT_EQ(isoUtcText(system_clock::time_point(milliseconds(5))), "1970-01-01T00:00:00.005Z");
}

}  // namespace
}  // namespace tsy
