/*
 * Reads triples blocks for queries and update templates and flattens the nested forms, blank node
 * lists and collections, into one list. Each reader of a subject or object hands back two things:
 * the node that stands for it, through a reference parameter, and the triples generated inside it,
 * as the return value. The shared free functions carry a path flag and call back into the parser's
 * methods, which pass the same flag on, so a block stays in one variant at any depth. Null means
 * failure and an empty list means nothing was generated. reduceTriplePaths runs last, on
 * path-variant blocks only.
 */
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Format.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

// Triples blocks in two variants: the path variant (group patterns, CONSTRUCT templates)
// builds triple items [subject, verb, object] that reduceTriplePaths turns into triples
// and paths; the plain variant (update templates) builds TreeTriple nodes directly.

using T = QVXSPARQLTokenType;

namespace {
const char* const kRDFType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const char* const kRDFFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
const char* const kRDFRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
const char* const kRDFNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";

// Returns a reference to a term inside the node, so the node must outlive it. For a null node or a
// non-term value it refers to a shared null pointer, which saves callers a separate case.
const BRVTermPtr& termOf(const QVXTreePtr& node) {
  static const BRVTermPtr none;
  const BRVTermPtr* term = node ? node->value().term() : nullptr;
  return term ? *term : none;
}

QVXTreePtr tripleNode(const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object) {
  BRVStatementPtr triple = BRVTriple::initWithSubject(subject, predicate, object);
  // A refused triple becomes a null node. Callers either report it or, in reduceTriplePaths, fall
  // back to another form.
  if (!triple) return nullptr;
  QVXTreeValue value(std::move(triple));
  return QVXTree::initWithTypeValue(kTreeTriple, std::move(value), {});
}

void appendArguments(QVXTreeList& items, const QVXTreePtr& list) {
  if (!list) return;
  items.insert(items.end(), list->arguments().begin(), list->arguments().end());
}

// Decides after a dot whether another subject follows. Parentheses and brackets count because a
// collection or a blank node list can be a subject.
bool canBeginSubject(const QVXSPARQLToken* token) {
  return token && (QVXSPARQLParser::tokenIsVarOrTerm(token) || token->type() == T::LPAREN ||
                   token->type() == T::LBRACKET);
}
}  // namespace

// ---- Token classifiers.

bool QVXSPARQLParser::tokenIsTerm(const QVXSPARQLToken* token) { return sparql_token_begins_term(token); }

bool QVXSPARQLParser::tokenIsVarOrTerm(const QVXSPARQLToken* token) {
  return token && (token->type() == T::VAR || tokenIsTerm(token));
}

// Looks at the first token only. The parenthesis, exclamation mark and caret open property paths,
// and terms that cannot be verbs still pass here and are refused by the verb readers.
bool QVXSPARQLParser::tokenIsVerb(const QVXSPARQLToken* token) {
  return token && (tokenIsVarOrTerm(token) || token->type() == T::LPAREN || token->type() == T::BANG ||
                   token->type() == T::HAT);
}

// ---- Node readers.

QVXTreePtr QVXSPARQLParser::parseVarOrTermWithErrors(QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = nextNonCommentToken();
  BRVTermPtr term = tokenAsTerm(token, errors);
  if (!term || !errors.empty()) return nullptr;
  return nodeWithTerm(std::move(term));
}

QVXTreePtr QVXSPARQLParser::parseVarOrIRIWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr node = parseVarOrTermWithErrors(errors);
  if (!node) return nullptr;
  const BRVTermPtr& term = termOf(node);
  // The term can be used without a null test, because parseVarOrTermWithErrors makes a node only
  // from a term it obtained.
  if (!term->isVariable() && !term->isIRI()) {
    return errorMessage(stringWithFormat("Expected Var or IRI, but found %@", term), errors);
  }
  return node;
}

QVXTreePtr QVXSPARQLParser::parseVarWithErrors(QVXSPARQLErrorList& errors) {
  QVXTreePtr node = parseVarOrTermWithErrors(errors);
  if (!node) return nullptr;
  const BRVTermPtr& term = termOf(node);
  if (!term->isVariable()) return errorMessage(stringWithFormat("Expected Var, but found %@", term), errors);
  return node;
}

QVXTreePtr QVXSPARQLParser::parseVerbWithErrors(QVXSPARQLErrorList& errors) {
  // The one keyword allowed as a verb is A, short for rdf:type. Any other keyword is an error.
  if (nextTokenIsOfType(T::KEYWORD)) {
    if (!parseExpectedTokenOfType(T::KEYWORD, "A", errors)) return nullptr;
    return nodeWithTerm(BRVIRI::initWithValue(kRDFType));
  }
  return parseVarOrIRIWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parseVerbPathWithErrors(QVXSPARQLErrorList& errors) {
  return parsePathWithErrors(errors);
}

QVXTreePtr QVXSPARQLParser::parseVerbSimpleWithErrors(QVXSPARQLErrorList& errors) {
  return parseVarWithErrors(errors);
}

// ---- Blocks. A loop over the subjects, so that long blocks do not deepen the stack.

QVXTreePtr QVXSPARQLParser::triplesBlockWithErrors(bool path, QVXSPARQLErrorList& errors) {
  QVXTreeList items;
  while (true) {
    std::optional<QVXTreeList> subject = path ? triplesArrayByParsingTriplesSameSubjectPathWithErrors(errors)
                                              : triplesArrayByParsingTriplesSameSubjectWithErrors(errors);
    if (!errors.empty() || !subject) return nullptr;
    if (items.empty()) {
      // The first subject's list is taken over whole, which spares a copy for blocks with a single
      // subject.
      items = std::move(*subject);
    } else {
      items.insert(items.end(), subject->begin(), subject->end());
    }
    if (!parseOptionalTokenOfType(T::DOT)) break;
    if (!errors.empty()) return nullptr;
    if (!canBeginSubject(peekNextNonCommentToken().get())) break;
  }
  if (!errors.empty()) return nullptr;
  return listWithNodes(std::move(items));
}

QVXTreePtr QVXSPARQLParser::triplesByParsingTriplesBlockWithErrors(QVXSPARQLErrorList& errors) {
  return triplesBlockWithErrors(true, errors);
}

std::optional<QVXTreeList> QVXSPARQLParser::triplesByParsingTriplesTemplateWithErrors(
    QVXSPARQLErrorList& errors) {
  QVXTreePtr block = triplesBlockWithErrors(false, errors);
  // nullopt means the template failed. An empty template succeeds with an empty list, so callers
  // must not treat the two alike.
  if (!block) return std::nullopt;
  return block->arguments();
}

// The two variants share their shape; `path` chooses the rules for the parts that differ.
namespace {
QVXTreePtr propertyListNotEmpty(QVXSPARQLParser& parser, bool path, const QVXTreePtr& subject,
                                QVXSPARQLErrorList& errors) {
  return path ? parser.parsePropertyListPathNotEmptyForSubject(subject, errors)
              : parser.parsePropertyListNotEmptyForSubject(subject, errors);
}

QVXTreePtr graphNode(QVXSPARQLParser& parser, bool path, QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return path ? parser.parseGraphNodePathAsNode(node, errors) : parser.parseGraphNodeAsNode(node, errors);
}

QVXTreePtr triplesNode(QVXSPARQLParser& parser, bool path, QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return path ? parser.parseTriplesNodePathAsNode(node, errors) : parser.parseTriplesNodeAsNode(node, errors);
}

// A graph node: a term (generating nothing) or a triples node.
QVXTreePtr termOrTriplesNode(QVXSPARQLParser& parser, bool path, QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  if (QVXSPARQLParser::tokenIsVarOrTerm(parser.peekNextNonCommentToken().get())) {
    node = parser.parseVarOrTermWithErrors(errors);
    return node ? QVXSPARQLParser::listWithNodes({}) : nullptr;
  }
  if (!errors.empty()) return nullptr;
  return triplesNode(parser, path, node, errors);
}

// Gives all triples that belong to one subject. A plain term must be followed by a verb, since
// alone it states nothing, while a blank node list or collection already generates triples and may
// stand without one.
std::optional<QVXTreeList> sameSubject(QVXSPARQLParser& parser, bool path, QVXSPARQLErrorList& errors) {
  QVXSPARQLTokenPtr token = parser.peekNextNonCommentToken();
  if (QVXSPARQLParser::tokenIsVarOrTerm(token.get())) {
    QVXTreePtr subject = parser.parseVarOrTermWithErrors(errors);
    if (!subject) return std::nullopt;
    QVXTreePtr list = propertyListNotEmpty(parser, path, subject, errors);
    if (!list) return std::nullopt;
    return list->arguments();
  }
  // A template may be empty; the caller sees the token that ended it.
  if (!path && (!token || (token->type() != T::LPAREN && token->type() != T::LBRACKET))) {
    // Only the plain variant returns early. In the path variant a wrong token goes on to
    // triplesNode, where the missing bracket becomes the error.
    if (!errors.empty()) return std::nullopt;
    return QVXTreeList();
  }
  QVXTreePtr node;
  QVXTreePtr generated = triplesNode(parser, path, node, errors);
  if (!errors.empty() || !generated) return std::nullopt;
  // Triples generated inside the subject come first, followed by those in which the subject itself
  // takes part.
  QVXTreeList items = generated->arguments();
  if (QVXSPARQLParser::tokenIsVerb(parser.peekNextNonCommentToken().get())) {
    QVXTreePtr list = propertyListNotEmpty(parser, path, node, errors);
    if (!errors.empty()) return std::nullopt;
    appendArguments(items, list);
  }
  return items;
}

// After ";": skips further ";" and gives the token that follows, unread.
QVXSPARQLTokenPtr tokenAfterSemicolons(QVXSPARQLParser& parser) {
  while (true) {
    QVXSPARQLTokenPtr next = parser.peekNextNonCommentToken();
    if (!next || next->type() != T::SEMICOLON) return next;
    parser.nextNonCommentToken();
  }
}

// The objects of one verb as term nodes, and the triples generated inside them.
QVXTreePtr objectList(QVXSPARQLParser& parser, bool path, QVXTreeList& objects, QVXSPARQLErrorList& errors) {
  QVXTreeList generated;
  QVXTreeList found;
  do {
    QVXTreePtr node;
    QVXTreePtr triples = graphNode(parser, path, node, errors);
    if (!errors.empty() || !triples || !node) return nullptr;
    appendArguments(generated, triples);
    found.push_back(std::move(node));
  } while (parser.parseOptionalTokenOfType(T::COMMA));
  if (!errors.empty()) return nullptr;
  objects = std::move(found);
  return QVXSPARQLParser::listWithNodes(std::move(generated));
}

QVXTreePtr blankNodePropertyList(QVXSPARQLParser& parser, bool path, QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  if (!parser.parseExpectedTokenOfType(T::LBRACKET, errors)) return nullptr;
  // One new blank node is made for each opening bracket. It is the subject of everything inside
  // and, through node, the value the outer triple refers to.
  QVXTreePtr blank = QVXSPARQLParser::nodeWithTerm(parser.bnodeIDGenerator()(nullptr));
  node = blank;
  QVXTreePtr list = propertyListNotEmpty(parser, path, blank, errors);
  if (!errors.empty() || !list) return nullptr;
  if (!parser.parseExpectedTokenOfType(T::RBRACKET, errors)) return nullptr;
  return list;
}

// The members first, then the list cells made after them: (c1 first m1) (c1 rest c2) ...
// (cn rest nil).
QVXTreePtr collection(QVXSPARQLParser& parser, bool path, QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  static const BRVTermPtr first = BRVIRI::initWithValue(kRDFFirst);
  static const BRVTermPtr rest = BRVIRI::initWithValue(kRDFRest);
  static const BRVTermPtr nil = BRVIRI::initWithValue(kRDFNil);
  if (!parser.parseExpectedTokenOfType(T::LPAREN, errors)) return nullptr;
  QVXTreeList generated;
  QVXTreeList members;
  // At least one member is read before the closing parenthesis is looked for. The test on errors
  // keeps a failed read from repeating the loop.
  do {
    QVXTreePtr member;
    QVXTreePtr triples = graphNode(parser, path, member, errors);
    if (!errors.empty() || !triples || !member) return nullptr;
    appendArguments(generated, triples);
    members.push_back(std::move(member));
  } while (!parser.nextTokenIsOfType(T::RPAREN) && errors.empty());
  if (!parser.parseExpectedTokenOfType(T::RPAREN, errors)) return nullptr;

  // n members need n cells and give 2n triples. For (1 2) these are c1 first 1, c1 rest c2, c2
  // first 2 and c2 rest nil. Triples from nested members were added before them.
  BRVTermPtr cell = parser.bnodeIDGenerator()(nullptr);
  // Set before the loop, because cell moves along the chain and the collection is represented by
  // its first cell.
  node = QVXSPARQLParser::nodeWithTerm(cell);
  for (size_t i = 0; i < members.size(); ++i) {
    QVXTreePtr firstTriple = tripleNode(cell, first, termOf(members[i]));
    if (!firstTriple) return parser.errorMessage("(1) no triple tree", errors);
    generated.push_back(std::move(firstTriple));
    if (i + 1 == members.size()) {
      QVXTreePtr last = tripleNode(cell, rest, nil);
      if (!last) return parser.errorMessage("(2) no triple tree", errors);
      generated.push_back(std::move(last));
    } else {
      BRVTermPtr next = parser.bnodeIDGenerator()(nullptr);
      QVXTreePtr link = tripleNode(cell, rest, next);
      if (!link) return parser.errorMessage("(3) no triple tree", errors);
      generated.push_back(std::move(link));
      cell = std::move(next);
    }
  }
  return QVXSPARQLParser::listWithNodes(std::move(generated));
}
}  // namespace

std::optional<QVXTreeList> QVXSPARQLParser::triplesArrayByParsingTriplesSameSubjectPathWithErrors(
    QVXSPARQLErrorList& errors) {
  return sameSubject(*this, true, errors);
}

std::optional<QVXTreeList> QVXSPARQLParser::triplesArrayByParsingTriplesSameSubjectWithErrors(
    QVXSPARQLErrorList& errors) {
  return sameSubject(*this, false, errors);
}

// ---- Property lists.

QVXTreePtr QVXSPARQLParser::parsePropertyListPathForSubject(const QVXTreePtr& subject,
                                                            QVXSPARQLErrorList& errors) {
  // The list is optional here, so null without an error means that no verb follows. The NotEmpty
  // variant treats the same case as a failure.
  if (!tokenIsVerb(peekNextNonCommentToken().get())) return nullptr;
  return parsePropertyListPathNotEmptyForSubject(subject, errors);
}

QVXTreePtr QVXSPARQLParser::parsePropertyListForSubject(const QVXTreePtr& subject,
                                                        QVXSPARQLErrorList& errors) {
  if (!tokenIsVerb(peekNextNonCommentToken().get())) return nullptr;
  return parsePropertyListNotEmptyForSubject(subject, errors);
}

// Builds one item [subject, verb, object] per object instead of a triple, since the verb may be a
// path that no triple can hold. ?s ?p 1, 2 ; ?q 3 gives ?s ?p 1, then ?s ?p 2, then ?s ?q 3.
QVXTreePtr QVXSPARQLParser::parsePropertyListPathNotEmptyForSubject(const QVXTreePtr& subject,
                                                                    QVXSPARQLErrorList& errors) {
  QVXTreeList items;
  // The verb reader is chosen from the next token: a variable is read as a simple verb, everything
  // else as a path. The choice is made again after each semicolon.
  bool simple = nextTokenIsOfType(T::VAR);
  while (true) {
    QVXTreePtr verb = simple ? parseVerbSimpleWithErrors(errors) : parseVerbPathWithErrors(errors);
    if (!errors.empty() || !verb) return nullptr;
    QVXTreeList objects;
    QVXTreePtr generated = parseObjectListPathAsNodes(objects, errors);
    if (!errors.empty() || !generated) return nullptr;
    // What an object generated is placed before the item that refers to it.
    appendArguments(items, generated);
    for (const QVXTreePtr& object : objects) items.push_back(listWithNodes({subject, verb, object}));

    // After ";" another verb may follow; repeated ";" are allowed, and anything else ends
    // the list.
    if (!parseOptionalTokenOfType(T::SEMICOLON)) break;
    // A semicolon may also close the list, as in ?s ?p 1 ; . where the dot is left for the caller.
    QVXSPARQLTokenPtr next = tokenAfterSemicolons(*this);
    if (!next) break;
    if (next->type() == T::VAR) {
      simple = true;
    } else if ((next->type() == T::KEYWORD && next->value() == "A") || next->type() == T::LPAREN ||
               next->type() == T::HAT || next->type() == T::BANG || next->type() == T::IRI ||
               next->type() == T::PREFIXNAME) {
      simple = false;
    } else {
      break;
    }
  }
  if (!errors.empty()) return nullptr;
  return listWithNodes(std::move(items));
}

QVXTreePtr QVXSPARQLParser::parsePropertyListNotEmptyForSubject(const QVXTreePtr& subject,
                                                                QVXSPARQLErrorList& errors) {
  QVXTreeList items;
  // A reference into subject, which the caller holds for the whole call.
  const BRVTermPtr& subjectTerm = termOf(subject);
  QVXSPARQLTokenPtr token = peekNextNonCommentToken();
  if (!tokenIsVarOrTerm(token.get())) {
    return errorMessage(stringWithFormat("Expecting Verb but found %@", token), errors);
  }
  while (true) {
    token = nextNonCommentToken();
    BRVTermPtr verb = tokenAsTerm(token, errors);
    if (!errors.empty() || !verb) return nullptr;
    // A verb token may be a variable or anything that resolves to an IRI. A literal is stopped
    // here, before its objects are read.
    if (token->type() != T::VAR && !verb->isIRI()) {
      return errorMessage(stringWithFormat("Expecting IRI Verb but found %@", verb), errors);
    }
    std::vector<BRVTermPtr> objects;
    QVXTreePtr generated = parseObjectListAsNodes(objects, errors);
    if (!errors.empty() || !generated) return nullptr;
    appendArguments(items, generated);
    for (const BRVTermPtr& object : objects) {
      // Triples are made at once because this variant has no paths, so its result needs no
      // reduction.
      QVXTreePtr triple = tripleNode(subjectTerm, verb, object);
      if (!triple) return errorMessage("Failed to make a triple", errors);
      items.push_back(std::move(triple));
    }

    if (!parseOptionalTokenOfType(T::SEMICOLON)) break;
    QVXSPARQLTokenPtr next = tokenAfterSemicolons(*this);
    if (!next) break;
    if (next->type() != T::VAR && next->type() != T::IRI && next->type() != T::PREFIXNAME &&
        !(next->type() == T::KEYWORD && next->value() == "A")) {
      break;
    }
  }
  if (!errors.empty()) return nullptr;
  return listWithNodes(std::move(items));
}

// ---- Object lists and objects.

QVXTreePtr QVXSPARQLParser::parseObjectListPathAsNodes(QVXTreeList& objects, QVXSPARQLErrorList& errors) {
  return objectList(*this, true, objects, errors);
}

QVXTreePtr QVXSPARQLParser::parseObjectListAsNodes(std::vector<BRVTermPtr>& objects,
                                                   QVXSPARQLErrorList& errors) {
  QVXTreeList nodes;
  QVXTreePtr generated = objectList(*this, false, nodes, errors);
  // On failure the caller's vector keeps its old content; it is cleared only once the whole list
  // has been read.
  if (!generated) return nullptr;
  objects.clear();
  for (const QVXTreePtr& node : nodes) objects.push_back(termOf(node));
  return generated;
}

QVXTreePtr QVXSPARQLParser::parseObjectPathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return parseGraphNodePathAsNode(node, errors);
}

QVXTreePtr QVXSPARQLParser::parseObjectAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return parseGraphNodeAsNode(node, errors);
}

QVXTreePtr QVXSPARQLParser::parseGraphNodePathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return termOrTriplesNode(*this, true, node, errors);
}

QVXTreePtr QVXSPARQLParser::parseGraphNodeAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return termOrTriplesNode(*this, false, node, errors);
}

// ---- Triples nodes: blank-node property lists and collections.

QVXTreePtr QVXSPARQLParser::parseTriplesNodePathAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  // Nested brackets and parentheses recurse through this method, by way of the graph node readers.
  // The guard lives until the inner list has been read, so it spans the whole recursion below it
  // and can stop input that nests too deeply before the stack runs out.
  NestingGuard guard(*this, errors);
  if (!guard.ok()) return nullptr;
  if (nextTokenIsOfType(T::LPAREN)) return triplesByParsingCollectionPathAsNode(node, errors);
  // Whatever is not an opening parenthesis goes to the bracket reader, whose check for the opening
  // bracket reports a wrong token.
  return parseBlankNodePropertyListPathAsNode(node, errors);
}

QVXTreePtr QVXSPARQLParser::parseTriplesNodeAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  // The same guard as in the path variant, needed here because templates recurse through their own
  // pair of methods.
  NestingGuard guard(*this, errors);
  if (!guard.ok()) return nullptr;
  if (nextTokenIsOfType(T::LPAREN)) return triplesByParsingCollectionAsNode(node, errors);
  return parseBlankNodePropertyListAsNode(node, errors);
}

QVXTreePtr QVXSPARQLParser::parseBlankNodePropertyListPathAsNode(QVXTreePtr& node,
                                                                 QVXSPARQLErrorList& errors) {
  return blankNodePropertyList(*this, true, node, errors);
}

QVXTreePtr QVXSPARQLParser::parseBlankNodePropertyListAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return blankNodePropertyList(*this, false, node, errors);
}

QVXTreePtr QVXSPARQLParser::triplesByParsingCollectionPathAsNode(QVXTreePtr& node,
                                                                 QVXSPARQLErrorList& errors) {
  return collection(*this, true, node, errors);
}

QVXTreePtr QVXSPARQLParser::triplesByParsingCollectionAsNode(QVXTreePtr& node, QVXSPARQLErrorList& errors) {
  return collection(*this, false, node, errors);
}

// ---- Reduction.

QVXTreePtr QVXSPARQLParser::reduceTriplePaths(const QVXTreePtr& triples) {
  QVXTreeList reduced;
  if (triples) {
    reduced.reserve(triples->arguments().size());
    for (const QVXTreePtr& item : triples->arguments()) {
      // Only three-part lists are undecided. Cells made for collections are already triple nodes
      // and pass through at the end of the loop.
      if (item->type() == kTreeList && item->arguments().size() == 3) {
        const QVXTreePtr& verb = item->arguments()[1];
        // A single term as verb makes an ordinary triple. A composed verb, or terms that no triple
        // accepts, leave the three parts as a path node.
        if (verb->type() == kTreeNode) {
          QVXTreePtr triple =
              tripleNode(termOf(item->arguments()[0]), termOf(verb), termOf(item->arguments()[2]));
          if (triple) {
            reduced.push_back(std::move(triple));
            continue;
          }
        }
        reduced.push_back(QVXTree::initWithType(kTreePath, item->arguments()));
        continue;
      }
      reduced.push_back(item);
    }
  }
  return QVXTree::initWithType(kAlgebraBGP, std::move(reduced));
}
