-- What the hosted backend provides before our schema is applied, for tests on a plain
-- PostgreSQL: the auth schema with its users table and auth.uid() (the "sub" claim of the
-- caller's token, set per session in request.jwt.claims), and the two API roles.
create schema if not exists auth;
create table if not exists auth.users (
  id uuid primary key,
  email text,
  created_at timestamptz not null default now()
);
create or replace function auth.uid() returns uuid language sql stable as $$
  select nullif(current_setting('request.jwt.claims', true)::json ->> 'sub', '')::uuid;
$$;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then create role anon nologin; end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then create role authenticated nologin; end if;
end;
$$;
grant usage on schema auth to anon, authenticated;
grant execute on function auth.uid() to anon, authenticated;
alter table auth.users add column if not exists last_sign_in_at timestamptz;
-- The hosted service grants its API roles everything on what is made in "public" later; the
-- schema must take back what they may not have.
grant usage on schema public to anon, authenticated;
alter default privileges in schema public grant all on tables to anon, authenticated;
alter default privileges in schema public grant all on functions to anon, authenticated;
alter default privileges in schema public grant all on sequences to anon, authenticated;
