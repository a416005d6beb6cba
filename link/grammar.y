/* Grammar of the linker command language. Rule numbers are significant:
   the actions (actions.cpp) are selected by them, so rules are only ever
   appended in place, never reordered. */
%token NAME 1
%token LONGINT 2
%token INT 3
%token ALIGN 4
%token DOT 5
%token LEN 6
%token MEMORY 7
%token ORG 8
%token SECTIONS 9
%token PHY 10
%token MFILL 11
%token AND 12
%token ANDAND 13
%token BNOT 14
%token COLON 15
%token COMMA 16
%token DIV 17
%token EQ 18
%token EQEQ 19
%token GE 20
%token GT 21
%token LBRACE 22
%token LE 23
%token LPAREN 24
%token LSHIFT 25
%token LT 26
%token MINUS 27
%token MULT 28
%token NE 29
%token NOT 30
%token OR 31
%token OROR 32
%token PCT 33
%token PLUS 34
%token RBRACE 35
%token RPAREN 36
%token RSHIFT 37
%token SEMICOL 38
%token DIVEQ 39
%token MINUSEQ 40
%token MULTEQ 41
%token PLUSEQ 42
%token FILENAME 43
%token SPARE 44
%token DSECT 45
%token NOLOAD 46
%token COPY 47
%token BLOCK 48
%token UMINUS 49
%token GROUP 50
%token RANGE 51
%token ASSIGN 52
%token LBRACK 53
%token RBRACK 54
%token PAGE 55
%token LOAD 56
%token RUN 57
%token STYPE 58
%token UNION 59
%token ATTR 60
%token PASS 61

%left OROR
%left ANDAND
%left OR
%left AND
%nonassoc LT GT GE LE NE EQEQ
%left LSHIFT RSHIFT
%left PLUS MINUS
%left MULT DIV PCT

%expect 16
%start wholefile
%%
wholefile : cmds ;
cmds : cmds cmd | ;
cmd : memspecs | secspecs | assnment | filename | flagstmt | error ;
memspecs : memkey LBRACE memlist RBRACE ;
memkey : MEMORY ;
memlist : memspc | memlist memspc ;
memspc : mem_prfx opt_attr opt_colon mem_spec_list | PAGE LONGINT COLON | error ;
mem_prfx : NAME ;
mem_spec_list : mem_specifier | mem_spec_list opt_comma mem_specifier ;
mem_specifier : mem_org | mem_len | mem_fill | mem_attr ;
mem_org : ORG opt_eq const_expr ;
mem_len : LEN opt_eq const_expr ;
mem_fill : MFILL opt_eq const_expr ;
mem_attr : ATTR opt_eq attr_id ;
opt_attr : attr_id | ;
attr_id : LPAREN NAME RPAREN ;
secspecs : SECTIONS LBRACE sglist RBRACE ;
sglist : sec_or_grp | sglist sec_or_grp ;
sec_or_grp : scnspc | groupspc ;
groupspc : group_prefix opt_org opt_group_specs outsects opt_group_specs ;
group_prefix : GROUP opt_colon | UNION opt_colon ;
opt_group_specs : group_spec_list | ;
group_spec_list : group_specifier | group_spec_list opt_comma group_specifier ;
group_specifier : load_prefix location | run_prefix location | alignment | blocking | page | type ;
outsects : opt_colon LBRACE seclist RBRACE opt_fill ;
seclist : scnspc | seclist scnspc ;
scnspc : scn_prefix opt_org opt_spec_list | error ;
scn_prefix : NAME opt_colon ;
opt_spec_list : spec_list | ;
spec_list : specifier | spec_list opt_comma specifier ;
specifier : load_prefix location | run_prefix location | alignment | blocking | page | insects | type | fill ;
load_prefix : load_prefix_options ;
load_prefix_options : GT | LOAD GT | LOAD opt_eq ;
run_prefix : run_prefix_options ;
run_prefix_options : RUN GT | RUN opt_eq ;
location : LONGINT | NAME | location alignment | location blocking | location page | LPAREN location RPAREN ;
alignment : ALIGN opt_eq const_expr ;
blocking : BLOCK opt_eq const_expr ;
page : PAGE opt_eq const_expr ;
opt_org : LONGINT | ;
type : STYPE opt_eq stype | STYPE opt_eq LPAREN stype RPAREN | LPAREN stype RPAREN ;
stype : DSECT | COPY | NOLOAD | PASS ;
fill : MFILL opt_eq const_expr ;
opt_fill : EQ LONGINT | ;
insects : opt_colon LBRACE scnstmts RBRACE opt_fill ;
scnstmts : scnlist | ;
scnlist : scnstmt | scnlist opt_comma scnstmt ;
scnstmt : fname insecspc | star insecspc | assnment | error ;
fname : filename | MINUS filename ;
star : MULT ;
insecspc : LPAREN inseclist RPAREN fillspc | ;
inseclist : NAME | inseclist opt_comma NAME ;
fillspc : EQ LONGINT | | EQ error ;
assnment : ename assnop expr exend ;
ename : NAME | DOT ;
assnop : DIVEQ | EQ | MINUSEQ | MULTEQ | PLUSEQ ;
expr : expr PLUS expr | expr MINUS expr | expr MULT expr | expr DIV expr
     | expr PCT expr | expr RSHIFT expr | expr LSHIFT expr | expr AND expr
     | expr OR expr | expr LT expr | expr GT expr | expr GE expr | expr LE expr
     | expr NE expr | expr EQEQ expr | expr ANDAND expr | expr OROR expr | term ;
term : LONGINT | ename | MINUS term | NOT term | BNOT term
     | PHY LPAREN ename RPAREN | LPAREN expr RPAREN | ALIGN LPAREN expr RPAREN ;
exend : SEMICOL | COMMA | error ;
const_expr : LONGINT | LPAREN const_expr RPAREN ;
filename : NAME ;
flagstmt : MINUS filename ;
opt_comma : COMMA | ;
opt_colon : COLON | ;
opt_eq : EQ | ;
/* Rule 161: PHY of anything but a name parses, so that the evaluation can
   say what is wrong with it; a name still takes rule 145 (the one extra
   shift/reduce conflict, on RPAREN after the name, shifts). */
term : PHY LPAREN expr RPAREN ;
%%
