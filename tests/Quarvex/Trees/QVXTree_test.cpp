/*
 * Exercises the tree node through its whole life: building with checks, printing, comparing,
 * rewriting and walking. Trees come mostly from the fixtures and are treated as immutable, so
 * copies are compared with an original that has to stay as it was. Many checks use printed forms,
 * because these show type, value and arguments at once; the identity tests then show that equality
 * does not rest on the printed text. Pointer comparisons are used where sharing or handing back
 * the same object matters.
 */
#include "Quarvex/Trees/QVXTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Log.h"
#include "Platform/Numbers.h"
#include "Quarvex/Trees/QVXExpression.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/support/TreeFixtures.h"

namespace {

using namespace fixtures;

// ---------------------------------------------------------------------------------------
// Initialisers

TEST(QVXTreeInit, PlainNodeAndMissingArgumentList) {
  // A node without a type is legal. Its concise form is "(null)", the text a null type name gives
  // as its description.
  QVXTreePtr plain = QVXTree::init();
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->type().isNull());
  EXPECT_FALSE(plain->leaf());
  EXPECT_TRUE(plain->value().isNone());
  EXPECT_FALSE(plain->treeValue());
  EXPECT_TRUE(plain->arguments().empty());
  EXPECT_TRUE(plain->annotations()->empty());
  EXPECT_EQ(plain->conciseDescription(), "(null)");

  // An empty argument list is accepted, and the node still does not count as a leaf: the flag is
  // not derived from having no arguments.
  QVXTreePtr join = QVXTree::initWithType(kAlgebraJoin, {});
  ASSERT_TRUE(join);
  EXPECT_TRUE(join->arguments().empty());
  EXPECT_EQ(join->conciseDescription(), "AlgebraJoin");  // no parentheses
  EXPECT_FALSE(join->leaf());
}

TEST(QVXTreeInit, ChecksAndTheirLogLines) {
  // The columns made and log are independent. A hash join without usable join variables is logged
  // but still built, whereas a tree node without payload or a null argument is logged and gives a
  // null pointer.
  struct Case {
    const char* name;
    std::function<QVXTreePtr()> build;
    bool made;
    std::vector<std::string> log;
  } cases[] = {
      {"tree node without payload", [] { return QVXTree::initWithType(kTreeNode, {}); }, false,
       {"TreeNode without node!"}},
      {"tree node leaf without payload", [] { return QVXTree::initLeafWithTypeValue(kTreeNode, nullptr); },
       false, {"TreeNode without node!"}},
      {"tree node with a value", [] { return QVXTree::initWithTypeValue(kTreeNode, var("x"), {}); }, true, {}},
      {"tree node with a tree value",
       [] { return QVXTree::initWithTypeTreeValue(kTreeNode, node(var("x")), {}); }, true, {}},
      {"hash join without join variables",
       [] { return tree(kPlanHashJoin, {node(var("a")), node(var("b"))}); }, true,
       {"hashjoin without join variables\n"}},
      {"hash join with an empty set of join variables",
       [] { return QVXTree::initWithTypeValue(kPlanHashJoin, QVXTermSet(), {node(var("a")), node(var("b"))}); },
       true, {"hashjoin without join variables\n"}},
      {"hash join whose join variables are no set",
       [] { return QVXTree::initWithTypeValue(kPlanHashJoin, var("a"), {node(var("a")), node(var("b"))}); }, true,
       {"hashjoin without join variables\n"}},
      {"hash join with join variables",
       [] {
         // A non-empty term set is what keeps the hash join quiet; an empty set or a single term
         // in its place produces the log line.
         QVXTermSet joinVariables;
         joinVariables.insert(var("a"));
         return QVXTree::initWithTypeValue(kPlanHashJoin, joinVariables, {node(var("a")), node(var("b"))});
       },
       true, {}},
      {"null argument", [] { return tree(kAlgebraJoin, {node(var("a")), nullptr}); }, false,
       {"NULL node argument passed to brv_new_tree"}},
      {"null argument in a leaf-free filter",
       [] { return QVXTree::initWithType(kAlgebraFilter, lit("x"), nullptr, {nullptr}); }, false,
       {"NULL node argument passed to brv_new_tree"}},
  };
  for (const auto& c : cases) {
    // The capture has to exist before build runs, and a new one per case keeps the lines of one
    // case out of the next.
    LogCapture log;
    QVXTreePtr made = c.build();
    EXPECT_EQ(made != nullptr, c.made) << c.name;
    EXPECT_EQ(log.lines(), c.log) << c.name;
  }
}

TEST(QVXTreeInit, LeafFlagOnlyFromTheLeafInitialisers) {
  EXPECT_TRUE(QVXTree::initLeafWithTypeValue(kTreeNode, var("x"))->leaf());
  EXPECT_TRUE(QVXTree::initLeafWithTypeTreeValue(kTreeNode, node(var("x")))->leaf());
  EXPECT_FALSE(QVXTree::initWithTypeValue(kTreeNode, var("x"), {})->leaf());
  // Even a node with both a value and a tree value and no arguments is no leaf unless a leaf
  // initialiser made it.
  EXPECT_FALSE(QVXTree::initWithType(kTreeNode, var("x"), node(var("y")), {})->leaf());
}

TEST(QVXTreeInit, SubclassInitialisersMakeTheirOwnClass) {
  auto plan = QVXQueryPlan::initWithType(kPlanEmpty, {});
  auto expression = QVXExpression::initWithType(kExprAnd, {node(var("a")), node(var("b"))});
  // The cast goes to BRVQueryPlan although QVXQueryPlan built the node, so a plan must be
  // recognisable under that type too.
  EXPECT_NE(dynamic_cast<const BRVQueryPlan*>(plan.get()), nullptr);
  EXPECT_NE(dynamic_cast<const QVXExpression*>(expression.get()), nullptr);
  // The same type constant passed through the plain initialiser gives no plan: the class comes
  // from the initialiser called, not from the type name.
  EXPECT_EQ(dynamic_cast<const BRVQueryPlan*>(tree(kPlanEmpty, {}).get()), nullptr);
  LogCapture log;
  EXPECT_EQ(QVXQueryPlan::initWithType(kTreeNode, {}), nullptr);  // same checks
  EXPECT_TRUE(log.contains("TreeNode without node!"));
}

// ---------------------------------------------------------------------------------------
// Printed forms

TEST(QVXTreeDescription, ConciseAndLongForms) {
  // These nodes are shared by several cases below, which is harmless because printing does not
  // change them.
  auto ab = tree(kAlgebraJoin, {node(var("a")), node(var("b"))});
  auto expression = expr(kExprEq, {node(var("o")), node(lit("a"))});
  auto pattern = bgp({triple(var("s"), iri("p"), var("o"))});
  auto joinTreeValue = QVXTree::initLeafWithTypeTreeValue(kTreeNode, ab);
  struct Case {
    const char* name;
    QVXTreePtr node;
    std::string concise;
    std::string longForm;
  } cases[] = {
      {"term node", node(var("x")), "TreeNode[?x]", "TreeNode ?x\n"},
      {"leaf term node", QVXTree::initLeafWithTypeValue(kTreeNode, var("x")), "TreeNode(?x)", "TreeNode ?x\n"},
      {"join", ab, "AlgebraJoin(TreeNode[?a], TreeNode[?b])", "AlgebraJoin\n  TreeNode ?a\n  TreeNode ?b\n"},
      {"filter: the tree value prints by its description in the concise form and concisely in the long form",
       filter(pattern, expression),
       "AlgebraFilter[ExprEq\n  TreeNode ?o\n  TreeNode \"a\"\n](AlgebraBGP(TreeTriple[?s <p> ?o .]))",
       "AlgebraFilter ExprEq(TreeNode[?o], TreeNode[\"a\"])\n  AlgebraBGP\n    TreeTriple ?s <p> ?o .\n"},
      {"leaf with a tree value", QVXTree::initLeafWithTypeTreeValue(kTreeNode, node(var("x"))),
       "TreeNode(TreeNode[?x])", "TreeNode TreeNode[?x]\n"},
      {"leaf whose tree value prints long", joinTreeValue,
       "TreeNode(AlgebraJoin\n  TreeNode ?a\n  TreeNode ?b\n)", "TreeNode AlgebraJoin\n  TreeNode ?a\n  TreeNode ?b\n\n"},
      {"value with a line feed and a tab", QVXTree::initWithTypeValue(kTreeString, "a\nb\tc", {}), "TreeString[a bc]",
       "TreeString a bc\n"},
      {"leaf value with a line feed and a tab", QVXTree::initLeafWithTypeValue(kTreeString, "a\nb\tc"),
       "TreeString(a bc)", "TreeString a bc\n"},
      {"node-valued value in the long form prints concisely", QVXTree::initWithTypeValue(kTreeString, ab, {}),
       "TreeString[AlgebraJoin   TreeNode ?a   TreeNode ?b ]", "TreeString AlgebraJoin(TreeNode[?a], TreeNode[?b])\n"},
      {"quad", quad(var("s"), iri("p"), var("o"), iri("g")), "TreeQuad[?s <p> ?o <g> .]",
       "TreeQuad ?s <p> ?o <g> .\n"},
  };
  // In the concise form a value stands in square brackets, but in parentheses when the node is a
  // leaf. In both forms a line feed inside a string value becomes a blank and a tab vanishes, so
  // "a\nb\tc" prints as "a bc". The description of a leaf's tree value keeps its line feeds.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.node) << c.name;
    EXPECT_EQ(c.node->conciseDescription(), c.concise) << c.name;
    EXPECT_EQ(c.node->longDescription(), c.longForm) << c.name;
  }
}

TEST(QVXTreeDescription, DescriptionPicksTheFormByType) {
  auto t = triple(var("s"), iri("p"), var("o"));
  // The long form ends with a line feed, so the description of a triple does too; the quad and the
  // list below print concisely and have none.
  EXPECT_EQ(t->description(), "TreeTriple ?s <p> ?o .\n");  // triples print long
  auto q = quad(var("s"), iri("p"), var("o"), iri("g"));
  EXPECT_EQ(q->description(), q->conciseDescription());
  auto l = list({node(var("a"))});
  EXPECT_EQ(l->description(), "TreeList(TreeNode[?a])");
  auto join = tree(kAlgebraJoin, {node(var("a"))});
  // This join is a plain tree node and prints long, unlike the expression node that follows.
  EXPECT_EQ(join->description(), join->longDescription());
  // An expression node prints concisely whatever its type.
  auto expression = QVXExpression::initWithType(kExprAnd, {node(var("a")), node(var("b"))});
  EXPECT_EQ(expression->description(), "ExprAnd(TreeNode[?a], TreeNode[?b])");
  // A node printed inside another uses its own description.
  auto holder = QVXTree::initLeafWithTypeTreeValue(kTreeNode, expression);
  EXPECT_EQ(holder->conciseDescription(), "TreeNode(ExprAnd(TreeNode[?a], TreeNode[?b]))");
}

TEST(QVXTreeDescription, LongFormIndentsTwoBlanksPerLevel) {
  auto root = tree(kAlgebraJoin, {tree(kAlgebraUnion, {node(var("a")), node(var("b"))}), node(var("c"))});
  EXPECT_EQ(root->longDescription(),
            "AlgebraJoin\n"
            "  AlgebraUnion\n"
            "    TreeNode ?a\n"
            "    TreeNode ?b\n"
            "  TreeNode ?c\n");
  // Guards against an extra line feed after the last argument: one for the root and one for each
  // of the two arguments make three.
  auto two = tree(kAlgebraJoin, {node(var("a")), node(var("b"))});
  std::string text = two->longDescription();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(QVXTreeDescription, ValueKindsAndPointer) {
  QVXTermSet set;
  // ?b goes in before ?a, and the expected text "{?b, ?a}" keeps that order, so a term set prints
  // in insertion order and not sorted.
  set.insert(var("b"));
  set.insert(var("a"));
  struct Case {
    QVXTreeValue value;
    std::string text;
  } cases[] = {
      {QVXTreeValue(int64_t{-5}), "TreeNode[-5]"},
      {QVXTreeValue("minus"), "TreeNode[minus]"},
      {QVXTreeValue(QVXValueList{QVXTreeValue(1), QVXTreeValue(" ")}), "TreeNode[(1,  )]"},
      {QVXTreeValue(set), "TreeNode[{?b, ?a}]"},
      {QVXTreeValue(QVXValuesRow{{var("x"), node(iri("a"))}, {var("y"), nullptr}}),
       "TreeNode[{?x: TreeNode[<a>], ?y: <null>}]"},
      {QVXTreeValue(QVXCustomPlanBlock([](const QVXTree&, BRVModel&) { return QVXQueryResultEnumerator(); })),
       "TreeNode[<block>]"},
      {QVXTreeValue(BRVTriple::initWithSubject(var("s"), iri("p"), lit("o"))), "TreeNode[?s <p> \"o\" .]"},
  };
  // The value sits in a non-leaf node each time, so the text between the brackets is the printed
  // form of the value itself. A null entry of a row prints as "<null>" and does not fail.
  for (const auto& c : cases) {
    EXPECT_EQ(QVXTree::initWithTypeValue(kTreeNode, c.value, {})->conciseDescription(), c.text);
  }

  // The variable only supplies an address to recognise. Its digits differ between runs, so the
  // checks look for "<0x" and not for a full text.
  int anchor = 0;
  auto pointed = QVXTree::initLeafWithTypeValue(kTreeNode, var("x"))->copyWithPtr(&anchor);
  std::string ptr = pointed->conciseDescription();
  // rfind with start position 0 can only match at the beginning, which makes this a test for a
  // prefix; the text is streamed out on failure.
  EXPECT_EQ(ptr.rfind("TreeNode(?x<0x", 0), 0u) << ptr;
  EXPECT_EQ(ptr.back(), ')');
  EXPECT_NE(pointed->longDescription().find("<0x"), std::string::npos);
  // The non-leaf concise form does not print the pointer.
  auto plain = node(var("x"))->copyWithPtr(&anchor);
  EXPECT_EQ(plain->conciseDescription(), "TreeNode[?x]");
  // The pointer is still stored in the copy even though the concise form leaves it out.
  EXPECT_EQ(plain->ptr(), &anchor);
}

// ---------------------------------------------------------------------------------------
// Equality, hashing and order

QVXTreePtr sampleQuery() {
  // Builds a projection over a filtered pattern of two triples, with ?s and STR(?o) AS ?t as its
  // items. Each call creates new objects, which is what lets the tests below compare trees that
  // are equal but not the same. The extend has no pattern here because it serves as a projection
  // item.
  return project(filter(bgp({triple(var("s"), iri("p"), var("o")), triple(var("o"), iri("q"), lit("x"))}),
                        expr(kExprEq, {node(var("o")), node(lit("a"))})),
                 {node(var("s")), extend(nullptr, expr(kExprStr, {node(var("o"))}), var("t"))});
}

TEST(QVXTreeIdentity, SeparatelyBuiltEqualTrees) {
  auto a = sampleQuery();
  auto b = sampleQuery();
  // Compares the pointers. If both were one object, the equality checks that follow would prove
  // nothing about structure.
  ASSERT_NE(a, b);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_TRUE(a->isEqualTree(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_EQ(a->compare(*a), 0);
  QVXTreeSet set;
  set.insert(a);
  set.insert(b);
  // The set keeps one of the two, so it compares members by structure and not by address.
  EXPECT_EQ(set.size(), 1u);
  // A type name made elsewhere with the same text compares equal.
  auto named = QVXTree::initWithType(QVXTreeTypeName::named("AlgebraJoin"), {node(var("a"))});
  auto constant = tree(kAlgebraJoin, {node(var("a"))});
  EXPECT_TRUE(named->isEqual(*constant));
  // Equal nodes need equal hashes, so the hash must depend on the text of the type name and not on
  // which object holds it.
  EXPECT_EQ(named->hash(), constant->hash());
  // Sets compare as sets.
  QVXTermSet ab, ba;
  // The two sets get the same members in opposite order. They would print differently, yet
  // equality and hash must ignore the order.
  ab.insert(var("a"));
  ab.insert(var("b"));
  ba.insert(var("b"));
  ba.insert(var("a"));
  auto joinAB = QVXTree::initWithTypeValue(kPlanHashJoin, ab, {});
  auto joinBA = QVXTree::initWithTypeValue(kPlanHashJoin, ba, {});
  EXPECT_TRUE(joinAB->isEqual(*joinBA));
  EXPECT_EQ(joinAB->hash(), joinBA->hash());
  EXPECT_TRUE(QVXTreeValue(ab) == QVXTreeValue(ba));
  EXPECT_EQ(QVXTreeValue(ab).hash(), QVXTreeValue(ba).hash());
  // A set never equals a single term, even one that is a member of it: the kind of value counts as
  // well.
  EXPECT_FALSE(QVXTreeValue(ab) == QVXTreeValue(var("a")));
  EXPECT_TRUE(QVXTreeValue(sampleQuery()) == QVXTreeValue(sampleQuery()));
}

TEST(QVXTreeIdentity, TreesThatPrintAlikeButDiffer) {
  // Two calls differ only in the literal buried in the filter expression, so a difference deep
  // inside a tree value has to reach the comparison at the root.
  auto group = [](const std::string& text) {
    return filter(bgp({triple(var("s"), iri("p"), var("o"))}), expr(kExprEq, {node(var("o")), node(lit(text))}));
  };
  struct Case {
    const char* name;
    QVXTreePtr a;
    QVXTreePtr b;
  } cases[] = {
      {"a tab in a literal", group("a\tb"), group("ab")},
      {"a line feed in a string", QVXTree::initWithTypeValue(kTreeString, "a\nb", {}),
       QVXTree::initWithTypeValue(kTreeString, "a b", {})},
      {"a string that looks like a variable", node(var("x")), QVXTree::initWithTypeValue(kTreeNode, "?x", {})},
      {"a number and a string", QVXTree::initWithTypeValue(kTreeNode, 1, {}),
       QVXTree::initWithTypeValue(kTreeNode, "1", {})},
      {"a string and an IRI", QVXTree::initWithTypeValue(kTreeNode, "<a>", {}), node(iri("a"))},
  };
  for (const auto& c : cases) {
    // First makes sure the pair really prints alike. Without that, the checks below would also
    // pass for an implementation that compares descriptions.
    EXPECT_EQ(c.a->description(), c.b->description()) << c.name;
    EXPECT_FALSE(c.a->isEqual(*c.b)) << c.name;
    EXPECT_NE(c.a->compare(*c.b), 0) << c.name;
    // Swapping the operands must give the exact negation, not just the opposite sign, so the
    // results in the two directions need the same magnitude.
    EXPECT_EQ(c.a->compare(*c.b), -c.b->compare(*c.a)) << c.name;
    QVXTreeSet set;
    set.insert(c.a);
    set.insert(c.b);
    // An ordering or equality built on the printed text would drop the second tree here and lose
    // part of a query without notice.
    EXPECT_EQ(set.size(), 2u) << c.name;  // neither is lost
  }
}

TEST(QVXTreeIdentity, OrderIsATotalOrderConsistentWithEquality) {
  // The list mixes leaf and non-leaf nodes, argument lists of different lengths, numbers and a
  // large tree. The node for ?a occurs twice as separate objects, so a result of 0 is also tested
  // between different pointers.
  std::vector<QVXTreePtr> trees = {
      node(var("b")), node(var("a")), QVXTree::initLeafWithTypeValue(kTreeNode, var("a")),
      tree(kAlgebraJoin, {node(var("a"))}), tree(kAlgebraJoin, {node(var("a")), node(var("b"))}),
      tree(kAlgebraJoin, {}), node(var("a")), QVXTree::initWithTypeValue(kTreeNode, 2, {}),
      QVXTree::initWithTypeValue(kTreeNode, 10, {}), sampleQuery(),
  };
  for (const auto& x : trees) {
    for (const auto& y : trees) {
      // When x and y are the same tree this also forces the result to 0, the only value equal to
      // its own negation.
      EXPECT_EQ(x->compare(*y), -y->compare(*x)) << x->conciseDescription() << " / " << y->conciseDescription();
      // Ties in the order and equality must agree, otherwise sorted and hashed collections would
      // disagree about which trees are duplicates.
      EXPECT_EQ(x->compare(*y) == 0, x->isEqual(*y));
      for (const auto& z : trees) {
        // Transitivity: with x before y and y before z, x must come before z. The three loops try
        // every combination of the ten trees.
        if (x->compare(*y) < 0 && y->compare(*z) < 0) {
          EXPECT_LT(x->compare(*z), 0);
        }
      }
    }
  }
  // Numbers are ordered by value. Compared as text, "10" would come before "2".
  EXPECT_LT(QVXTree::initWithTypeValue(kTreeNode, 2, {})->compare(*QVXTree::initWithTypeValue(kTreeNode, 10, {})), 0);
  // When the shared arguments are equal, the shorter argument list comes first.
  EXPECT_LT(tree(kAlgebraJoin, {node(var("a"))})->compare(*tree(kAlgebraJoin, {node(var("a")), node(var("b"))})), 0);
}

// ---------------------------------------------------------------------------------------
// Copying and rewriting

TEST(QVXTreeCopy, ReplacingTheRootGivesTheReplacementItself) {
  auto root = sampleQuery();
  auto replacement = node(iri("r"));
  BRVReplacementMap map;
  map.set(sampleQuery(), replacement);  // a separately built equal key
  // A pointer comparison: the replacement is returned as it is, not as a copy, and the walk does
  // not go on into the old root.
  EXPECT_EQ(root->copyReplacingValues(map), replacement);
  // The root may be replaced by something that is no node.
  BRVReplacementMap toTerm;
  toTerm.set(sampleQuery(), iri("t"));
  EXPECT_EQ(root->copyReplacingValues(toTerm)->description(), "<t>");
  // The result here is an IRI and no tree, so the variant that promises a tree gives null. Callers
  // have to check for that when a key may match the root.
  EXPECT_EQ(root->copyTreeReplacingValues(toTerm), nullptr);
}

TEST(QVXTreeCopy, ReplacesTermsInsideValuesAndStatementsLeavingTheOriginal) {
  QVXTermSet joinVariables;
  joinVariables.insert(var("x"));
  // Puts ?x in each place a term can hide here: a term set, a quad, a triple, a plain node, a
  // values row and a value list. ?y, ?z and the number 7 have to come through unchanged.
  auto original = QVXTree::initWithTypeValue(
      kPlanHashJoin, joinVariables,
      {quad(var("x"), iri("p"), var("y"), iri("g")),
       tree(kAlgebraJoin, {triple(var("x"), iri("q"), lit("l")), node(var("x")), node(var("z"))}),
       QVXTree::initWithTypeValue(kTreeResult, QVXValuesRow{{var("x"), node(var("x"))}}, {}),
       QVXTree::initWithTypeValue(kTreeList, QVXValueList{QVXTreeValue(var("x")), QVXTreeValue(7)}, {})});
  // Taken before the copy is made, so that a rewrite which touched the shared original would show
  // up in the comparison below.
  std::string before = original->description();
  BRVReplacementMap map;
  map.set(var("x"), iri("X"));
  auto copy = original->copyTreeReplacingValues(map);
  ASSERT_TRUE(copy);
  EXPECT_EQ(original->description(), before);
  // In the values row only the bound node changes; the key stays ?x. The map replaces terms in
  // values, not the variable names that label a row.
  EXPECT_EQ(copy->conciseDescription(),
            "PlanHashJoin[{<X>}](TreeQuad[<X> <p> ?y <g> .], AlgebraJoin(TreeTriple[<X> <q> \"l\" .], TreeNode[<X>], "
            "TreeNode[?z]), TreeResult[{?x: TreeNode[<X>]}], TreeList[(<X>, 7)])");
  // Untouched parts are shared, not copied.
  EXPECT_EQ(copy->argument(1)->argument(2), original->argument(1)->argument(2));
  // The replacement object itself is put in place.
  EXPECT_EQ(*copy->argument(1)->argument(1)->value().term(), *map.find(*var("x")));
}

TEST(QVXTreeCopy, ExpressionKeysMatchByStructure) {
  // Each call builds a new node, so the key in the map and the occurrence in the query are
  // different objects and can only match by structure.
  auto count = [] { return expr(kExprCount, {node(var("x"))}); };
  auto query = project(extend(bgp({}), expr(kExprPlus, {count(), node(integer(1))}), var("n")), {node(var("n"))});
  BRVReplacementMap map;
  map.set(count(), node(var(".agg1")));
  auto rewritten = query->copyTreeReplacingValues(map);
  // The path to the sum: argument 0 of the projection is the extend, its tree value is a list, and
  // argument 0 of that list is the expression. The aggregate nested in it has become ?.agg1.
  EXPECT_EQ(rewritten->argument(0)->treeValue()->argument(0)->conciseDescription(),
            "ExprPlus(TreeNode[?.agg1], TreeNode[\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>])");
  // A node key replaced by a term in an argument position would leave a hole: the node
  // stays and is rewritten as usual.
  BRVReplacementMap toTerm;
  toTerm.set(count(), iri("t"));
  EXPECT_TRUE(query->copyTreeReplacingValues(toTerm)->isEqual(*query));
}

TEST(QVXTreeCopy, CopiesKeepTheClassLeafFlagAndTypeObject) {
  QVXTermSet joinVariables;
  joinVariables.insert(var("x"));
  auto leaf = QVXQueryPlan::initLeafWithTypeValue(kTreeQuad, BRVQuad::initWithSubject(var("x"), iri("p"), var("o"), iri("g")));
  // The same leaf object is passed for both arguments, so a node may occur more than once in a
  // tree.
  auto plan = QVXQueryPlan::initWithTypeValue(kPlanHashJoin, joinVariables, {leaf, leaf});
  BRVReplacementMap map;
  map.set(var("x"), var("y"));
  // Runs the same checks on a rewritten copy, a plain copy and a canonicalised copy. The cast
  // brings the third to the pointer type of the others, which the braced list needs, and it gives
  // null if the result is no tree.
  for (const QVXTreePtr& copy : {plan->copyTreeReplacingValues(map), plan->copy(),
                                 std::dynamic_pointer_cast<const QVXTree>(plan->copyWithCanonicalization())}) {
    ASSERT_TRUE(copy);
    EXPECT_NE(dynamic_cast<const QVXQueryPlan*>(copy.get()), nullptr);
    // Asks for the very constant and not just an equal text, so copying must pass the type object
    // on.
    EXPECT_TRUE(copy->type().isIdenticalTo(kPlanHashJoin));
    EXPECT_FALSE(copy->leaf());
    ASSERT_EQ(copy->arguments().size(), 2u);
    // Checked on the argument as well, because a rewrite has to rebuild inner nodes in their own
    // class, not only the root.
    EXPECT_NE(dynamic_cast<const QVXQueryPlan*>(copy->argument(0)), nullptr);
    EXPECT_TRUE(copy->argument(0)->leaf());
    EXPECT_TRUE(copy->argument(0)->type().isIdenticalTo(kTreeQuad));
  }
  // The parentheses around each quad confirm that the leaf flag survived, and ?x is replaced both
  // in the join variables and in the statements.
  EXPECT_EQ(plan->copyTreeReplacingValues(map)->conciseDescription(),
            "PlanHashJoin[{?y}](TreeQuad(?y <p> ?o <g> .), TreeQuad(?y <p> ?o <g> .))");
  // Annotations travel with the copies.
  auto annotated = plan->copyWithAnnotations({{std::string(kUsedVariables), QVXTreeValue(joinVariables)}});
  auto copied = annotated->copyTreeReplacingValues(map);
  EXPECT_EQ(copied->annotations()->count(std::string(kUsedVariables)), 1u);
  // Adding annotations gives a new node, so the plan it was called on still has none.
  EXPECT_TRUE(plan->annotations()->empty());
}

TEST(QVXTreeCopy, Canonicalization) {
  // "01" is a valid integer but not in canonical form; canonicalisation turns it into "1" and
  // keeps the datatype.
  auto typed = node(BRVLiteral::initWithValueDatatype("01", xsd::integer));
  auto tree1 = tree(kAlgebraJoin, {typed, node(var("a"))});
  auto canonical = std::dynamic_pointer_cast<const QVXTree>(tree1->copyWithCanonicalization());
  ASSERT_TRUE(canonical);
  EXPECT_EQ(canonical->argument(0)->conciseDescription(),
            "TreeNode[\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>]");
  // The source tree keeps the form as written, since the canonical one lives in a new node.
  EXPECT_EQ(tree1->argument(0)->conciseDescription(),
            "TreeNode[\"01\"^^<http://www.w3.org/2001/XMLSchema#integer>]");
  // ?a has nothing to canonicalise, so the copy shares the node itself.
  EXPECT_EQ(canonical->argument(1), tree1->argument(1));
}

// ---------------------------------------------------------------------------------------
// Walking

TEST(QVXTreeWalk, PrefixAndPostfixOrderWithParentsAndLevels) {
  auto root = tree(kAlgebraJoin, {tree(kAlgebraUnion, {node(var("a")), node(var("b"))}), node(var("c"))});
  std::vector<std::string> seen;
  // Nodes that hold a term are named by its value and others by their type, which keeps the
  // expected sequence short: "a" stands for the node with ?a.
  auto name = [](const QVXTree& n) {
    const BRVTerm* t = n.value().termObject();
    return t ? t->value() : std::string(n.type().text());
  };
  // The first callback runs before the arguments of a node and the second after them. The level
  // starts at 0 for the root, whose parent is null, and both callbacks record into one list so
  // that their interleaving can be checked.
  std::string result = root->applyPrefixBlock<std::string>(
      [&](const QVXTree& n, const QVXTree* parent, uint64_t level, bool&) {
        seen.push_back("pre " + name(n) + " " + formatUnsigned(level) + " " + (parent ? name(*parent) : "-"));
        return "pre " + name(n);
      },
      [&](const QVXTree& n, const QVXTree*, uint64_t, bool& stop) {
        seen.push_back("post " + name(n));
        stop = true;  // no effect
        return "post " + name(n);
      });
  EXPECT_EQ(seen, (std::vector<std::string>{"pre AlgebraJoin 0 -", "pre AlgebraUnion 1 AlgebraJoin",
                                            "pre a 2 AlgebraUnion", "post a", "pre b 2 AlgebraUnion", "post b",
                                            "post AlgebraUnion", "pre c 1 AlgebraJoin", "post c",
                                            "post AlgebraJoin"}));
  // The walk returns what the last callback for the root gave, here the postfix one, and not the
  // result of its prefix call.
  EXPECT_EQ(result, "post AlgebraJoin");
}

TEST(QVXTreeWalk, StopFlag) {
  auto root = tree(kAlgebraJoin, {tree(kAlgebraUnion, {node(var("a")), node(var("b"))}), node(var("c"))});
  int visits = 0;
  int posts = 0;
  int result = root->applyPrefixBlock<int>(
      [&](const QVXTree&, const QVXTree*, uint64_t, bool& stop) {
        // Set at the root, the flag ends the whole walk: no argument is visited and no postfix
        // call follows.
        stop = true;
        return ++visits;
      },
      [&](const QVXTree&, const QVXTree*, uint64_t, bool&) { return 100 + ++posts; });
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(posts, 0);
  // With the postfix call skipped, the result of the prefix call stands: 1 from the first visit,
  // where a postfix call would have given 101.
  EXPECT_EQ(result, 1);

  // Stopping at an inner node skips its arguments and its postfix call only.
  std::vector<std::string> seen;
  root->applyPrefixBlock<int>(
      [&](const QVXTree& n, const QVXTree*, uint64_t, bool& stop) {
        seen.push_back(std::string(n.type().text()));
        // Assigned at every node, so it is true at the union only. The walk then goes on with the
        // next argument of the join.
        stop = n.type() == kAlgebraUnion;
        return 0;
      },
      [&](const QVXTree& n, const QVXTree*, uint64_t, bool&) {
        seen.push_back("/" + std::string(n.type().text()));
        return 0;
      });
  // The one TreeNode is ?c: ?a and ?b below the union are skipped, and no "/AlgebraUnion" appears,
  // while the join still gets its postfix call.
  EXPECT_EQ(seen, (std::vector<std::string>{"AlgebraJoin", "AlgebraUnion", "TreeNode", "/TreeNode", "/AlgebraJoin"}));

  // Without callbacks the result is the default value.
  EXPECT_TRUE(root->applyPrefixBlock(nullptr, nullptr).isNone());
}

}  // namespace
