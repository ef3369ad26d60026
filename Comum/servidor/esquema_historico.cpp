// SPDX-License-Identifier: GPL-3.0-or-later
#include "esquema_historico.h"

#include "servidor.h"

void tornar_historico_do_servidor(LigacaoServidor &ligacao)
{
    const auto executar = [&](const char *sql) { ligacao.executar(sql); };

    // The functions below that run with the owner's rights resolve names in the register's own schema, then
    // pg_catalog's, and never in a schema a desk could write to: SET search_path FROM CURRENT keeps this
    // transaction's setting.
    executar("SELECT set_config('search_path', quote_ident(current_schema()) || ', pg_temp', true)");

    // What the server saw of the session that made the change. Lines written before, when the desks' role could
    // add lines of its own, and lines moved in from files keep them empty: the server does not vouch for them.
    executar("ALTER TABLE historico ADD COLUMN sessao text, ADD COLUMN endereco text");
    executar("ALTER TABLE historico_entidades ADD COLUMN sessao text, ADD COLUMN endereco text");
    // An undo asks whether any line of its operation lacks them.
    executar("CREATE INDEX idx_historico_operacao ON historico (operacao)");

    // Whether a role is the tables' owner or acts as it (a member of it, or a superuser).
    executar(R"(CREATE FUNCTION cartulo_do_dono(papel name) RETURNS boolean LANGUAGE sql STABLE
        SET search_path FROM CURRENT AS $f$
        SELECT pg_has_role(papel, (SELECT relowner FROM pg_class WHERE oid = 'historico'::regclass), 'MEMBER')
        $f$)");

    // The history's tables refuse every change not made by the owner's functions, whatever rights a role was
    // granted on them (an office that followed older instructions granted the desks INSERT). It runs with the
    // writer's rights and search_path, once for every line the server writes: every name is written out whole, so
    // that nothing a desk creates is called, and nothing is set, which would cost each line more.
    executar(R"(CREATE FUNCTION cartulo_historico_guardado() RETURNS trigger LANGUAGE plpgsql AS $f$
        BEGIN
            IF NOT pg_catalog.pg_has_role(current_user, (SELECT c.relowner FROM pg_catalog.pg_class c
                                                          WHERE c.oid OPERATOR(pg_catalog.=) TG_RELID), 'MEMBER') THEN
                RAISE EXCEPTION 'only the server writes the history: % may not % %', current_user, TG_OP,
                    TG_TABLE_NAME USING ERRCODE = 'insufficient_privilege';
            END IF;
            RETURN NULL;
        END
        $f$)");
    for (const char *guarda :
         {"CREATE TRIGGER cartulo_guarda BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON historico "
          "FOR EACH STATEMENT EXECUTE FUNCTION cartulo_historico_guardado()",
          "CREATE TRIGGER cartulo_guarda BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON historico_entidades "
          "FOR EACH STATEMENT EXECUTE FUNCTION cartulo_historico_guardado()",
          "CREATE TRIGGER cartulo_guarda BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON historico_operacoes "
          "FOR EACH STATEMENT EXECUTE FUNCTION cartulo_historico_guardado()"})
        executar(guarda);
    // And the rights themselves, as far as the owner granted them: writing, and drawing the history's numbers.
    executar(R"(DO $d$
        DECLARE
            g record;
        BEGIN
            FOR g IN
                SELECT DISTINCT c.oid::regclass::text AS objeto, c.relkind = 'S' AS sequencia,
                       CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(r.rolname) END AS papel
                  FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a LEFT JOIN pg_roles r ON r.oid = a.grantee
                 WHERE c.oid IN ('historico'::regclass, 'historico_entidades'::regclass,
                                 'historico_operacoes'::regclass,
                                 pg_get_serial_sequence('historico', 'seq')::regclass,
                                 pg_get_serial_sequence('historico_entidades', 'seq')::regclass,
                                 pg_get_serial_sequence('historico_operacoes', 'n')::regclass)
                   AND a.grantee <> c.relowner AND a.grantor = c.relowner
                   AND a.privilege_type IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'USAGE')
            LOOP
                IF g.sequencia THEN
                    EXECUTE format('REVOKE USAGE, UPDATE ON SEQUENCE %s FROM %s', g.objeto, g.papel);
                ELSE
                    EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON TABLE %s FROM %s', g.objeto, g.papel);
                END IF;
            END LOOP;
        END
        $d$)");

    // An operation as a program names it: its id and who it says it is (the user, the computer, the program),
    // kept as it was said. Run with the owner's rights: the desks' role cannot write the table itself.
    executar(R"(CREATE OR REPLACE FUNCTION cartulo_operacao(p_operacao text, p_utilizador text, p_computador text,
                                                 p_programa text) RETURNS bigint
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        DECLARE
            numero bigint;
        BEGIN
            SELECT n INTO numero FROM historico_operacoes WHERE operacao = p_operacao;
            IF NOT FOUND THEN
                INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)
                    VALUES (p_operacao, coalesce(p_utilizador, ''), coalesce(p_computador, ''),
                            coalesce(p_programa, ''), (SELECT coalesce(max(seq), 0) FROM historico))
                    ON CONFLICT (operacao) DO NOTHING;
                SELECT n INTO numero FROM historico_operacoes WHERE operacao = p_operacao;
            END IF;
            RETURN numero;
        END
        $f$)");
    // A change made by hand, with no operation named for the session, is its transaction's own operation, under
    // the server's login and the client's address. Its id cannot be guessed beforehand, so that no one names it
    // first with another's name; the name the client gave its connection (application_name, which any client
    // sets as it likes) is kept after "sql: ", never as a program's own.
    executar(R"(CREATE OR REPLACE FUNCTION cartulo_operacao_sql() RETURNS bigint
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        DECLARE
            numero bigint;
            aplicacao text := current_setting('application_name');
        BEGIN
            INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)
                VALUES ('sql-' || gen_random_uuid()::text, session_user::text,
                        coalesce(host(inet_client_addr()), 'local'),
                        CASE WHEN aplicacao = '' THEN 'sql' ELSE 'sql: ' || aplicacao END,
                        (SELECT coalesce(max(seq), 0) FROM historico))
                RETURNING n INTO numero;
            PERFORM set_config('cartulo.operacao_n', numero::text, true);
            RETURN numero;
        END
        $f$)");
    // The operation the session named (one that exists), or else the transaction's own.
    executar(R"(CREATE FUNCTION cartulo_operacao_da_sessao() RETURNS bigint
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        DECLARE
            texto text := current_setting('cartulo.operacao_n', true);
            numero bigint;
        BEGIN
            IF texto ~ '^[0-9]{1,18}$' THEN
                SELECT n INTO numero FROM historico_operacoes WHERE n = texto::bigint;
            END IF;
            IF numero IS NULL THEN
                numero := cartulo_operacao_sql();
            END IF;
            RETURN numero;
        END
        $f$)");
    // Whether the session moves a data folder's files in (their rows and registry bring their own history): the
    // owner's word only, never a desk's.
    executar(R"(CREATE FUNCTION cartulo_a_mudar_ficheiros() RETURNS boolean LANGUAGE sql STABLE
        SET search_path FROM CURRENT AS $f$
        SELECT coalesce(current_setting('cartulo.sem_historico', true), '') = 'on' AND cartulo_do_dono(session_user)
        $f$)");

    // Every change of any column of a document row. A row that changes place (its id, the entity-year it is kept
    // in, its entity, year, month or journal) leaves where it was and is new where it went: two lines, which an undo
    // takes back as a deletion and an addition.
    executar(R"(CREATE OR REPLACE FUNCTION cartulo_historico() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        DECLARE
            numero bigint;
            texto text := current_setting('cartulo.operacao_n', true);
            v_sessao text := session_user::text;
            v_endereco text := coalesce(host(inet_client_addr()), 'local');
        BEGIN
            -- cartulo_a_mudar_ficheiros() and cartulo_operacao_da_sessao(), written out: this runs for every row.
            IF current_setting('cartulo.sem_historico', true) = 'on' THEN
                IF cartulo_do_dono(session_user) THEN
                    RETURN NULL;
                END IF;
            END IF;
            IF TG_OP = 'UPDATE' THEN
                IF NOT (OLD IS DISTINCT FROM NEW) THEN
                    RETURN NULL;
                END IF;
            END IF;
            IF texto ~ '^[0-9]{1,18}$' THEN
                SELECT n INTO numero FROM historico_operacoes WHERE n = texto::bigint;
            END IF;
            IF numero IS NULL THEN
                numero := cartulo_operacao_sql();
            END IF;
            IF TG_OP = 'INSERT' THEN
                INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,
                                       diario, id, numero_depois, local_depois, sessao, endereco)
                VALUES (numero, 'novo', NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade, NEW.exercicio,
                        NEW.mes, NEW.diario, NEW.id, NEW.numero_doc, NEW.loc_url, v_sessao, v_endereco);
            ELSIF TG_OP = 'DELETE' THEN
                INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,
                                       diario, id, numero_antes, local_antes, sessao, endereco)
                VALUES (numero, 'apagado', OLD.base_codigo, OLD.base_exercicio, OLD.codigo_entidade, OLD.exercicio,
                        OLD.mes, OLD.diario, OLD.id, OLD.numero_doc, OLD.loc_url, v_sessao, v_endereco);
            ELSIF (OLD.id, OLD.base_codigo, OLD.base_exercicio, OLD.codigo_entidade, OLD.exercicio, OLD.mes,
                   OLD.diario) IS DISTINCT FROM (NEW.id, NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade,
                                                 NEW.exercicio, NEW.mes, NEW.diario) THEN
                INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,
                                       diario, id, numero_antes, local_antes, sessao, endereco)
                VALUES (numero, 'apagado', OLD.base_codigo, OLD.base_exercicio, OLD.codigo_entidade, OLD.exercicio,
                        OLD.mes, OLD.diario, OLD.id, OLD.numero_doc, OLD.loc_url, v_sessao, v_endereco);
                INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,
                                       diario, id, numero_depois, local_depois, sessao, endereco)
                VALUES (numero, 'novo', NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade, NEW.exercicio,
                        NEW.mes, NEW.diario, NEW.id, NEW.numero_doc, NEW.loc_url, v_sessao, v_endereco);
            ELSE
                INSERT INTO historico (operacao, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes,
                                       diario, id, numero_antes, local_antes, numero_depois, local_depois, sessao,
                                       endereco)
                VALUES (numero, 'alterado', NEW.base_codigo, NEW.base_exercicio, NEW.codigo_entidade, NEW.exercicio,
                        NEW.mes, NEW.diario, NEW.id, OLD.numero_doc, OLD.loc_url, NEW.numero_doc, NEW.loc_url,
                        v_sessao, v_endereco);
            END IF;
            RETURN NULL;
        END
        $f$)");

    // The registry's history, written by the server too. The programs write the registry whole (its order is the
    // rows'), so its changes are found once per transaction, at its commit, by comparing the registry with what
    // the history last saw of it: an entry by code in any case, the first of a code as the programs find it.
    executar("CREATE TABLE cartulo_registo_visto (posicao bigint NOT NULL, codigo text NOT NULL, nome text NOT NULL)");
    executar("INSERT INTO cartulo_registo_visto SELECT DISTINCT ON (upper(codigo)) posicao, codigo, nome"
             " FROM entidades ORDER BY upper(codigo), posicao");
    // The transactions that changed the registry and are still to be compared, one row each: its insertion is
    // what is compared at commit. No one but the owner reaches it.
    executar("CREATE TABLE cartulo_registo_pendente (transacao bigint PRIMARY KEY)");
    executar(R"(CREATE FUNCTION cartulo_registo_mudou() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        BEGIN
            INSERT INTO cartulo_registo_pendente (transacao) VALUES (txid_current()) ON CONFLICT DO NOTHING;
            RETURN NULL;
        END
        $f$)");
    executar(R"(CREATE FUNCTION cartulo_historico_registo() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        BEGIN
            DELETE FROM cartulo_registo_pendente WHERE transacao = NEW.transacao;
            IF NOT FOUND THEN
                RETURN NULL;
            END IF;
            -- One comparison at a time: each starts from what the one before left.
            LOCK TABLE cartulo_registo_visto IN EXCLUSIVE MODE;
            IF NOT cartulo_a_mudar_ficheiros() THEN
                INSERT INTO historico_entidades (operacao, acao, codigo, nome_antes, nome_depois, sessao, endereco)
                SELECT cartulo_operacao_da_sessao(), m.acao, m.codigo, nullif(m.antes, ''), nullif(m.depois, ''),
                       session_user::text, coalesce(host(inet_client_addr()), 'local')
                  FROM (SELECT 1 AS grupo, v.posicao AS ordem,
                               CASE WHEN a.chave IS NULL THEN 'entidade_removida' ELSE 'entidade_renomeada' END AS acao,
                               v.codigo, v.nome AS antes, a.nome AS depois
                          FROM cartulo_registo_visto v
                          LEFT JOIN (SELECT DISTINCT ON (upper(codigo)) upper(codigo) AS chave, nome FROM entidades
                                      ORDER BY upper(codigo), posicao) a ON a.chave = upper(v.codigo)
                         WHERE a.chave IS NULL OR a.nome IS DISTINCT FROM v.nome
                        UNION ALL
                        SELECT 2, e.posicao, 'entidade_adicionada', e.codigo, NULL, e.nome
                          FROM (SELECT DISTINCT ON (upper(codigo)) posicao, codigo, nome FROM entidades
                                 ORDER BY upper(codigo), posicao) e
                         WHERE NOT EXISTS (SELECT 1 FROM cartulo_registo_visto v
                                            WHERE upper(v.codigo) = upper(e.codigo))) m
                 ORDER BY m.grupo, m.ordem;
            END IF;
            DELETE FROM cartulo_registo_visto;
            INSERT INTO cartulo_registo_visto SELECT DISTINCT ON (upper(codigo)) posicao, codigo, nome
                FROM entidades ORDER BY upper(codigo), posicao;
            RETURN NULL;
        END
        $f$)");
    // Every statement that may change the registry marks its transaction; the mark is compared once, at commit.
    executar("CREATE TRIGGER cartulo_registo_mudou AFTER INSERT OR UPDATE OR DELETE ON entidades "
             "FOR EACH STATEMENT EXECUTE FUNCTION cartulo_registo_mudou()");
    executar("CREATE CONSTRAINT TRIGGER cartulo_historico_registo AFTER INSERT ON cartulo_registo_pendente "
             "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cartulo_historico_registo()");
    // Emptied with TRUNCATE, which only the owner may do, the registry is seen afresh from there on.
    executar(R"(CREATE FUNCTION cartulo_registo_esvaziado() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$
        BEGIN
            DELETE FROM cartulo_registo_visto;
            RETURN NULL;
        END
        $f$)");
    executar("CREATE TRIGGER cartulo_registo_esvaziado AFTER TRUNCATE ON entidades "
             "FOR EACH STATEMENT EXECUTE FUNCTION cartulo_registo_esvaziado()");
    // The programs' own recording of the registry's changes, which any caller could fill with anything.
    executar("DROP FUNCTION cartulo_registar_entidade(text, text, text, text)");

    executar("UPDATE cartulo_esquema SET versao = 4");
}
