/*
 * Looks a purpose up by id in one constant table and returns its normalised id, label or hint as a
 * new string. All three functions go through find, so an unknown id is treated the same way in
 * each.
 */
#include "engine/provenance/purpose.h"

namespace tsy {
namespace {

struct Purpose {
  const char* id;
  const char* label;
  const char* labelEn;
  const char* hint;
  const char* hintEn;
};

// The first entry doubles as the fallback, so "teaching" must stay at the top; the order of the
// others does not affect lookup.
constexpr Purpose kPurposes[] = {
    {"teaching", "教学演示", "Teaching demonstration", "课堂、组会、培训里讲解图怎么读",
     "Explaining how to read a figure in class, lab meetings or training"},
    {"layout", "实验预排版", "Layout planning before the experiment", "实验做完之前先排好图版的位置和比例",
     "Lay out the board's positions and proportions before the experiment is done"},
    {"pipeline", "分析流程测试", "Analysis pipeline test", "用已知答案的数据检查分析脚本",
     "Check analysis scripts with data whose answer is known"},
    {"method", "方法示意", "Method illustration", "在方法介绍里示意这类图长什么样",
     "Show what this kind of figure looks like when introducing a method"},
};

// Exact comparison, case included. The reference points into the constant table, so it stays valid
// for the whole run.
const Purpose& find(std::string_view id) {
  for (const Purpose& p : kPurposes) {
    if (id == p.id) return p;
  }
  return kPurposes[0];
}

}  // namespace

std::string normalizePurpose(std::string_view id) { return find(id).id; }
std::string purposeLabel(std::string_view id, bool english) { return english ? find(id).labelEn : find(id).label; }
std::string purposeHint(std::string_view id, bool english) { return english ? find(id).hintEn : find(id).hint; }

}  // namespace tsy
