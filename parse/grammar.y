/* The C grammar of kvparse. Rule numbers select the actions (grammar.cpp),
   so rules keep their order; the rule texts are what the --y trace prints. */
%token TK_NAME 5
%token TK_TNAME 6
%token TK_ICON 7
%token TK_UCON 8
%token TK_LCON 9
%token TK_ULCON 10
%token TK_FCON 11
%token TK_DCON 12
%token TK_LDCON 13
%token TK_SCON 14
%token TK_CCON 15
%token TK_WCON 16
%token TK_PPNUM 17
%token TK_TILDE 126
%token TK_PLUS 128
%token TK_PLUSEQ 129
%token TK_INCR 130
%token TK_MINUS 131
%token TK_MINUSEQ 132
%token TK_DECR 133
%token TK_MULT 134
%token TK_MULTEQ 135
%token TK_DIV 136
%token TK_DIVEQ 137
%token TK_MOD 138
%token TK_MODEQ 139
%token TK_AND 140
%token TK_ANDEQ 141
%token TK_ANDAND 142
%token TK_OR 143
%token TK_OREQ 144
%token TK_OROR 145
%token TK_XOR 146
%token TK_XOREQ 147
%token TK_GT 148
%token TK_GE 149
%token TK_RS 150
%token TK_RSEQ 151
%token TK_LT 152
%token TK_LE 153
%token TK_LS 154
%token TK_LSEQ 155
%token TK_EQ 156
%token TK_EQEQ 157
%token TK_EXCLAIM 158
%token TK_NE 159
%token TK_DOT 160
%token TK_STREF 161
%token TK_ELLIPSIS 162
%token TK_ARGREF 163
%token TK_ASM 164
%token TK_AUTO 165
%token TK_BREAK 166
%token TK_CASE 167
%token TK_CHAR 168
%token TK_CONST 169
%token TK_CONTINUE 170
%token TK_CREGISTER 171
%token TK_DEFAULT 172
%token TK_DO 173
%token TK_DOUBLE 174
%token TK_ELSE 175
%token TK_ENUM 176
%token TK_EXTERN 177
%token TK_FAR 178
%token TK_FLOAT 179
%token TK_FOR 180
%token TK_GOTO 181
%token TK_IF 182
%token TK_INLINE 183
%token TK_INT 184
%token TK_INTERRUPT 185
%token TK_LONG 186
%token TK_NEAR 187
%token TK_REENTRANT 188
%token TK_REGISTER 189
%token TK_RETURN 190
%token TK_SHORT 191
%token TK_SIGNED 192
%token TK_SIZEOF 193
%token TK_STATIC 194
%token TK_STRUCT 195
%token TK_SWITCH 196
%token TK_SYSTEM 197
%token TK_SYSTEMPP 198
%token TK_TRAP 199
%token TK_TYPEDEF 200
%token TK_UNION 201
%token TK_UNSIGNED 202
%token TK_VOID 203
%token TK_VOLATILE 204
%token TK_WHILE 205
%token PREC_UNARY 359

/* A typedef name right after '(' in a parameter's declarator starts the
   parameter list of an abstract function declarator, never a parenthesized
   name: the '(' is reduced as the abstract declarator's. */
%nonassoc TK_TNAME
%left ','
%right TK_EQ TK_MULTEQ TK_DIVEQ TK_MODEQ TK_PLUSEQ TK_MINUSEQ TK_LSEQ TK_RSEQ TK_ANDEQ TK_XOREQ TK_OREQ
%right '?' ':'
%left TK_OROR
%left TK_ANDAND
%left TK_OR
%left TK_XOR
%left TK_AND
%left TK_EQEQ TK_NE
%left TK_LT TK_GT TK_LE TK_GE
%left TK_LS TK_RS
%left TK_PLUS TK_MINUS
%left TK_MULT TK_DIV TK_MOD
%right PREC_UNARY TK_SIZEOF TK_ARGREF
%left '[' '(' TK_DOT TK_STREF TK_INCR TK_DECR

%expect 27
%expect-rr 4

%start translation.unit
%%
translation.unit : /* 1 */
	| translation.unit external.definition
	;
external.definition : function.definition
	| declaration
	| init.declarator.list ';'
	| asm.statement
	| error
	;
function.definition : function.definition.header declaration.list compound.statement
	;
function.definition.header : function.declarator
	| declaration.specifier function.declarator
	;
declaration : sue.declaration.list ';'
	| declaration.specifier init.declarator.list ';'
	| error ';'
	;
declaration.specifier : declaration.qualifier.list
	| basic.declaration.list
	| sue.declaration.list
	| typedef.declaration.list
	;
declaration.qualifier.list : declaration.qualifier
	| declaration.qualifier.list declaration.qualifier
	;
declaration.qualifier : type.qualifier
	| storage.class.specifier
	| storage.class.qualifier
	;
basic.declaration.list : basic.type.specifier
	| declaration.qualifier.list basic.type.specifier
	| basic.declaration.list basic.type.specifier
	| basic.declaration.list declaration.qualifier
	;
sue.declaration.list : sue.type.specifier
	| declaration.qualifier.list sue.type.specifier
	| sue.declaration.list declaration.qualifier
	;
typedef.declaration.list : TK_TNAME
	| declaration.qualifier.list TK_TNAME
	| typedef.declaration.list declaration.qualifier
	;
sue.type.specifier : struct.or.union.tag
	| struct.or.union.declaration member.declaration.list '}'
	| enum.tag
	| enum.declaration enumerator.list '}'
	| enum.declaration enumerator.list ',' '}'
	;
struct.or.union.declaration : struct.or.union.tag '{'
	;
enum.declaration : enum.tag '{'
	;
struct.or.union.tag : struct.or.union
	| struct.or.union symbol.name
	;
enum.tag : enum.specifier
	| enum.specifier symbol.name
	;
member.declaration.list : /* 44 */
	| member.declaration.list member.declaration
	;
member.declaration : declaration.specifier member.declarator.list ';'
	| error ';'
	;
member.declarator.list : member.declarator
	| member.declarator.list ',' member.declarator
	;
member.declarator : declarator
	| declarator ':' expression
	| ':' expression
	;
enumerator.list : enumerator
	| enumerator.list ',' enumerator
	;
enumerator : symbol.name
	| symbol.name TK_EQ expression
	;
init.declarator.list : init.declarator
	| init.declarator.list ',' init.declarator
	;
init.declarator : declarator
	| declarator.eq initializer
	;
declarator.eq : declarator TK_EQ
	;
declarator : object.declarator
	| function.declarator
	| error
	;
object.declarator : declarator.id
	| pointer object.declarator
	| object.declarator '[' expression.opt ']'
	| object.declarator.lparen prototype.type.list ')'
	| object.declarator.lparen identifier.list ')'
	| '(' object.declarator ')'
	;
pointer : TK_MULT
	| pointer type.qualifier
	;
object.declarator.lparen : object.declarator '('
	;
function.declarator : pointer function.declarator
	| function.declarator '[' expression.opt ']'
	| function.declarator.lparen prototype.type.list ')'
	| function.declarator.lparen identifier.list ')'
	| '(' function.declarator ')'
	;
function.declarator.lparen : declarator.id '('
	| function.declarator '('
	;
declarator.id : symbol.name
	| '(' declarator.id ')'
	;
identifier.list : symbol.name
	| identifier.list ',' symbol.name
	;
prototype.type.list : prototype.parameter.list
	| prototype.parameter.list ',' TK_ELLIPSIS
	| /* 87 */
	;
prototype.parameter.list : prototype.parameter.declaration
	| prototype.parameter.list ',' prototype.parameter.declaration
	;
prototype.parameter.declaration : declaration.specifier
	| declaration.specifier declarator
	| declaration.specifier abstract.declarator
	| error
	;
abstract.declarator : pointer
	| pointer abstract.declarator
	| '[' expression.opt ']'
	| abstract.declarator '[' expression.opt ']'
	| abstract.declarator.lparen prototype.type.list ')'
	| '(' abstract.declarator ')'
	;
abstract.declarator.lparen : '('
	| abstract.declarator '('
	;
initializer.list : initializer
	| initializer.list ',' initializer
	;
initializer : initializer.lbrace initializer.list '}'
	| initializer.lbrace initializer.list ',' '}'
	| expression %prec ','
	| error
	;
initializer.lbrace : '{'
	;
symbol.name : TK_NAME
	| TK_TNAME
	;
storage.class.specifier : TK_TYPEDEF
	| TK_EXTERN
	| TK_STATIC
	| TK_AUTO
	| TK_REGISTER
	;
storage.class.qualifier : TK_NEAR
	| TK_FAR
	| TK_INLINE
	| TK_CREGISTER
	| TK_INTERRUPT
	| TK_REENTRANT
	| TK_TRAP
	| TK_SYSTEM
	| TK_SYSTEMPP
	;
basic.type.specifier : TK_VOID
	| TK_CHAR
	| TK_SHORT
	| TK_INT
	| TK_LONG
	| TK_FLOAT
	| TK_DOUBLE
	| TK_SIGNED
	| TK_UNSIGNED
	;
type.qualifier : TK_CONST
	| TK_VOLATILE
	;
struct.or.union : TK_STRUCT
	| TK_UNION
	;
enum.specifier : TK_ENUM
	;
expression.opt : expression
	| /* 140 */
	;
expression : primary.expression
	| expression '[' expression ']'
	| function.call.expression ')'
	| function.call.expression argument.expression.list ')'
	| structure.reference.expression symbol.name
	| expression TK_INCR
	| expression TK_DECR
	| TK_INCR expression %prec PREC_UNARY
	| TK_DECR expression %prec PREC_UNARY
	| unary.operator expression %prec PREC_UNARY
	| TK_AND expression %prec PREC_UNARY
	| TK_MULT expression %prec PREC_UNARY
	| TK_SIZEOF expression %prec PREC_UNARY
	| TK_SIZEOF type.name %prec PREC_UNARY
	| TK_ARGREF expression %prec PREC_UNARY
	| TK_ARGREF type.name %prec PREC_UNARY
	| type.name expression %prec PREC_UNARY
	| expression TK_MULT expression
	| expression TK_DIV expression
	| expression TK_MOD expression
	| expression TK_PLUS expression
	| expression TK_MINUS expression
	| expression TK_LS expression
	| expression TK_RS expression
	| expression TK_LT expression
	| expression TK_GT expression
	| expression TK_LE expression
	| expression TK_GE expression
	| expression TK_EQEQ expression
	| expression TK_NE expression
	| expression TK_AND expression
	| expression TK_XOR expression
	| expression TK_OR expression
	| expression TK_ANDAND expression
	| expression TK_OROR expression
	| expression '?' expression ':' expression
	| expression assignment.operator expression %prec TK_EQ
	| expression ',' expression
	;
primary.expression : constant
	| name.expression
	| '(' expression ')'
	;
function.call.expression : expression '('
	| name.expression '('
	;
name.expression : TK_NAME
	| '(' name.expression ')'
	;
structure.reference.expression : expression TK_DOT
	| expression TK_STREF
	;
argument.expression.list : expression %prec ','
	| argument.expression.list ',' expression
	| error
	;
constant : TK_ICON
	| TK_UCON
	| TK_LCON
	| TK_ULCON
	| TK_CCON
	| TK_WCON
	| TK_FCON
	| TK_DCON
	| TK_LDCON
	| TK_PPNUM
	| string.literal.list
	;
string.literal.list : TK_SCON
	| string.literal.list TK_SCON
	;
assignment.operator : TK_EQ
	| TK_MULTEQ
	| TK_DIVEQ
	| TK_MODEQ
	| TK_PLUSEQ
	| TK_MINUSEQ
	| TK_LSEQ
	| TK_RSEQ
	| TK_ANDEQ
	| TK_XOREQ
	| TK_OREQ
	;
unary.operator : TK_PLUS
	| TK_MINUS
	| TK_TILDE
	| TK_EXCLAIM
	;
type.name : type.name.lparen declaration.specifier ')'
	| type.name.lparen declaration.specifier abstract.declarator ')'
	;
type.name.lparen : '('
	;
statement : expression.statement
	| jump.statement
	| label statement
	| selection.statement
	| iteration.statement
	| compound.statement
	| asm.statement
	| error '}'
	| error ';'
	;
expression.statement : expression.opt ';'
	;
jump.statement : TK_GOTO symbol.name ';'
	| TK_CONTINUE ';'
	| TK_BREAK ';'
	| TK_RETURN expression.opt ';'
	;
label : symbol.name ':'
	| TK_CASE expression ':'
	| TK_DEFAULT ':'
	;
selection.statement : if.header statement
	| if.header statement else.statement
	| switch.header statement
	;
else.statement : else.header statement
	| elseif.header statement
	| elseif.header statement else.statement
	;
if.header : TK_IF paren.expression
	;
else.header : TK_ELSE
	;
elseif.header : TK_ELSE TK_IF paren.expression
	;
switch.header : TK_SWITCH paren.expression
	;
iteration.statement : while.header statement
	| for.header statement
	| do.header statement TK_WHILE paren.expression ';'
	;
while.header : TK_WHILE paren.expression
	;
for.header : TK_FOR '(' expression.opt ';' expression.opt ';' expression.opt ')'
	| TK_FOR error ')'
	;
do.header : TK_DO
	;
paren.expression : '(' expression ')'
	| error ')'
	;
asm.statement : TK_ASM '(' string.literal.list ')' ';'
	;
compound.statement : compound.statement.header statement.list statement.end
	;
compound.statement.header : statement.begin declaration.list
	| statement.begin declaration.list typedef.as.label
	;
typedef.as.label : TK_TNAME ':'
	;
statement.begin : '{'
	;
declaration.list : declaration.list declaration
	| /* 265 */
	;
statement.list : statement.list statement
	| /* 267 */
	;
statement.end : '}'
	;
