// The look-up on a machine without apertium-spa-ast: lemma answers are off
// with one line naming the package, and every other tier answers as before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dictionary/lookup.h"
#include "tests/dictionary/memory_index.h"

namespace {

class WithoutForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("DIC_WORD_FORMS_DIR", "/nonexistent/word-forms", 1); }
};

TEST_F(WithoutForms, FormsAreOffAndTheRestAnswers) {
  MemoryIndex index;
  index.add('E', "CANCI\xa2N", "CANCI\xa2N");  // CANCIóN
  index.add('E', "CANCIONERO", "CANCIONERU");
  index.add('E', "TENER", "TENER");
  index.add('E', "PERRO", "PERRU");
  std::string why;
  EXPECT_FALSE(word_forms_available(Language::kCastilian, &why));
  EXPECT_NE(why.find("apertium-spa-ast"), std::string::npos) << why;
  EXPECT_TRUE(word_readings(Language::kCastilian, "tengo").empty());

  const LookupResult tengo = dictionary_lookup(index, 'E', "TENGO");
  EXPECT_NE(tengo.forms_off.find("apertium-spa-ast"), std::string::npos);
  ASSERT_EQ(tengo.answers.size(), 1u);  // TENER, as a near spelling only
  EXPECT_EQ(tengo.answers[0].match, MatchKind::kNear);

  const LookupResult cancion = dictionary_lookup(index, 'E', "CANCION");
  ASSERT_EQ(cancion.answers.size(), 2u);
  EXPECT_EQ(cancion.answers[0].match, MatchKind::kFolded);
  EXPECT_EQ(cancion.answers[1].match, MatchKind::kPrefix);
  EXPECT_EQ(dictionary_lookup(index, 'E', "PERRRO").answers.size(), 1u);
}

}  // namespace
